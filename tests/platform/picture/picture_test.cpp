/*
 * Feeds Picture with files made in memory by Qt, by the metafile builders or by command-line
 * encoders, and checks the format, size and pixels that come back. A test loads through FromBytes
 * or Load, reads the size in HIMETRIC units (2540 to the inch), turns it into pixels at 96 dots
 * per inch and samples what Render gives for that or another size. Refused input shows as an empty
 * result from loading, while damage found later may show as a null image from Render. Several
 * tests run outside programs such as convert, heif-enc and avifenc, so those must be installed for
 * them to pass.
 */
#include "platform/picture/picture.h"
#include "tests/support/encoded_pictures.h"
#include "tests/support/metafiles.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace platform::picture;
using testing_support::MakeEmf;
using testing_support::MakeWmf;

namespace {

// Writes the image through Qt's own encoder into memory. A quality of -1 leaves the choice to Qt.
// The check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value, so after a failure the caller still gets whatever bytes were written.
QByteArray Encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    // The buffer writes into bytes through a pointer, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

QImage Solid(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    // A new QImage of a given size has undefined pixels until it is filled.
    image.fill(colour);
    return image;
}

// Both conversions pass the length along, so zero bytes inside a binary file don't cut it short.
std::string Bytes(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

TEST(PictureUnits, MulDivRoundsHalvesAwayFromZeroAndRefusesZeroDivisors)
{
    // Each row is a, b, c and the expected a * b / c. 3 * 1 / 2 is 1.5 and gives 2, while -1.5
    // gives -2. A zero divisor gives -1, and so does INT32_MAX * 2 / 1, whose result doesn't fit
    // in 32 bits. 1022 * 2540 / 96 is 27040.4 and gives 27040, which shows the product is rounded
    // once, at the end.
    const std::int32_t cases[][4] = {
        {96, 2540, 96, 2540}, {1, 2540, 96, 26}, {2540, 96, 2540, 96}, {26, 96, 2540, 1},
        {3, 1, 2, 2},         {-3, 1, 2, -2},    {5, 7, 0, -1},        {INT32_MAX, 2, 1, -1},
        {1022, 2540, 96, 27040},
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c[0], c[1], c[2]), c[3]) << c[0] << "*" << c[1] << "/" << c[2];
    // A bitmap's pixel size survives the way through HIMETRIC at 96 dots per inch.
    for (int px : {1, 2, 95, 96, 97, 640, 1022, 6000, 30000})
        EXPECT_EQ(PixelsFromHimetric(HimetricFromPixels(px), 96), px) << px;
    // 2540 HIMETRIC units are one inch, so the answer is the resolution itself.
    EXPECT_EQ(PixelsFromHimetric(2540, 96), 96);
    EXPECT_EQ(PixelsFromHimetric(2540, 120), 120);
}

TEST(PictureFormats, BitmapsReportTheirSizeAt96DotsPerInchAndRenderRightSideUp)
{
    QImage source = Solid(64, 32, Qt::blue);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is encoded.
    QPainter(&source).fillRect(0, 0, 64, 8, Qt::red);  // the top band is red
    struct Case {
        const char* format;
        QByteArray bytes;
    };
    // BMP and ICO commonly store their rows bottom up and JPEG top down, so a reader that mixes up
    // the order puts the red band at the bottom. Quality 95 keeps the JPEG's colours close to the
    // source.
    const Case cases[] = {{"bmp", Encode(source, "bmp")}, {"jpeg", Encode(source, "jpeg", 95)},
                          {"ico", Encode(source, "ico")}};
    for (const auto& c : cases) {
        auto picture = Picture::FromBytes(c.bytes);
        ASSERT_TRUE(picture) << c.format;
        EXPECT_EQ(picture->HimetricWidth(), 1693) << c.format;  // 64 * 2540 / 96
        // 32 * 2540 / 96 is 846.67, which rounds up to 847; the width's 1693.33 rounds down.
        EXPECT_EQ(picture->HimetricHeight(), 847) << c.format;
        QImage shown = picture->Render(QSize(64, 32), Qt::black);
        ASSERT_EQ(shown.size(), QSize(64, 32)) << c.format;
        // Row 2 lies in the red band (rows 0 to 7) and row 28 in the blue part. The limits are
        // loose because JPEG doesn't keep exact values.
        EXPECT_GT(qRed(shown.pixel(32, 2)), 200) << c.format;
        EXPECT_GT(qBlue(shown.pixel(32, 28)), 200) << c.format;
    }
}

TEST(PictureFormats, GifsAreReadThroughTheirFirstFrame)
{
    testing_support::TempDir dir;
    auto path = dir / "tile.gif";
    // The file comes from ImageMagick; if the command fails, the test stops here instead of
    // blaming the reader for a missing file.
    ASSERT_EQ(std::system(("convert -size 30x20 xc:red '" + path.string() + "'").c_str()), 0);
    auto picture = Picture::Load(path.string());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format(), Format::Gif);
    // 30 pixels are 793.75 units, kept as 794, and 794 * 96 / 2540 is 30.01, so rounding brings
    // back exactly 30.
    EXPECT_EQ(PixelsFromHimetric(picture->HimetricWidth(), 96), 30);
    EXPECT_EQ(PixelsFromHimetric(picture->HimetricHeight(), 96), 20);
    EXPECT_EQ(picture->Render(QSize(30, 20), Qt::black).pixel(15, 10), qRgb(255, 0, 0));
}

TEST(PictureFormats, TransparentPartsShowTheBackground)
{
    // The format needs an alpha channel, otherwise the transparent fill would have nowhere to be
    // stored.
    QImage source = Solid(16, 16, Qt::transparent, QImage::Format_ARGB32);
    QPainter(&source).fillRect(0, 0, 8, 16, Qt::green);
    auto picture = Picture::FromBytes(Encode(source, "ico"));
    ASSERT_TRUE(picture);
    // Column 2 is in the opaque green half. Column 12 was left transparent, so it must take the
    // black passed as background.
    QImage shown = picture->Render(QSize(16, 16), Qt::black);
    EXPECT_EQ(shown.pixel(2, 8), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(12, 8), qRgb(0, 0, 0));
}

TEST(PictureFormats, AnIconShowsItsLargestImage)
{
    // An icon file with a 16 x 16 and a 48 x 48 image, in that order.
    QByteArray small = Encode(Solid(16, 16, Qt::red, QImage::Format_ARGB32), "ico");
    QByteArray large = Encode(Solid(48, 48, Qt::blue, QImage::Format_ARGB32), "ico");
    // Both single-image files have a 6-byte header and a 16-byte entry; join them into one.
    std::string a = Bytes(small), b = Bytes(large);
    // With a single image, the entry is bytes 6 to 21 and the image data starts at byte 22.
    std::string entryA = a.substr(6, 16), entryB = b.substr(6, 16);
    std::string dataA = a.substr(22), dataB = b.substr(22);
    // The last four bytes of an entry hold the file position of its image, lowest byte first. They
    // must be rewritten because a second entry pushes the data back.
    auto setOffset = [](std::string& entry, std::uint32_t offset) {
        for (int i = 0; i < 4; ++i) entry[12 + i] = char((offset >> (8 * i)) & 0xFF);
    };
    // The first image now starts after the header and two entries, at 6 + 2 * 16 = 38 instead of
    // 22. The second follows directly after the first one's data.
    setOffset(entryA, 6 + 32);
    setOffset(entryB, static_cast<std::uint32_t>(6 + 32 + dataA.size()));
    // The length 6 is given because the header begins with a zero byte, which would otherwise end
    // the string at once. The 2 is the number of images.
    std::string joined = std::string("\0\0\1\0\2\0", 6) + entryA + entryB + dataA + dataB;
    auto picture = Picture::FromBytes(Bytes(joined));
    ASSERT_TRUE(picture);
    // The larger image is the second entry, so a reader that simply takes the first would report
    // 16 here.
    EXPECT_EQ(PixelsFromHimetric(picture->HimetricWidth(), 96), 48);
    EXPECT_EQ(qBlue(picture->Render(QSize(48, 48), Qt::black).pixel(24, 24)), 255);
}

TEST(PictureFormats, ALargeJpegRendersAtTheAskedSizeWithItsColoursKept)
{
    QImage source = Solid(1600, 1200, Qt::white);
    QPainter(&source).fillRect(0, 0, 800, 1200, QColor(200, 30, 30));
    auto picture = Picture::FromBytes(Encode(source, "jpeg", 90));
    ASSERT_TRUE(picture);
    // The sizes cover different ratios: 383 x 287 is no whole fraction of the source, 200 x 150 is
    // exactly an eighth, 1599 x 1199 is just under full size, and 150 x 113 is below an eighth. A
    // decoder that can only shrink by fixed steps has to finish the scaling some other way for
    // most of these.
    for (QSize size : {QSize(383, 287), QSize(200, 150), QSize(1599, 1199), QSize(150, 113)}) {
        QImage shown = picture->Render(size, Qt::black);
        ASSERT_EQ(shown.size(), size);
        EXPECT_EQ(shown.format(), QImage::Format_RGB32);
        // A quarter of the way across is well inside the reddish half, three quarters well inside
        // the white one, so the blended edge in the middle doesn't count. The tolerances allow for
        // JPEG loss.
        QColor left = shown.pixelColor(size.width() / 4, size.height() / 2);
        EXPECT_NEAR(left.red(), 200, 8);
        EXPECT_NEAR(left.green(), 30, 8);
        EXPECT_NEAR(shown.pixelColor(size.width() * 3 / 4, size.height() / 2).blue(), 255, 4);
    }
}

TEST(PictureFormats, MetafilesGiveTheirOwnFrameAndDrawSharpAtTheShownSize)
{
    // 2000 x 1000 pixels at 96 units per inch; the red part ends at 300/1022 of the width, a
    // place that is no pixel boundary at the natural size but one at 1022 pixels.
    auto wmf = Picture::FromBytes(Bytes(MakeWmf(2000, 1000, 96, {0, 0, 587, 1000, 0x0000FF})));
    ASSERT_TRUE(wmf);
    EXPECT_EQ(wmf->format(), Format::Wmf);
    // 2000 * 2540 / 96 is 52916.67, rounded up; the height's 26458.33 is rounded down. The EMF
    // below is given these same two numbers as its frame, so both files describe the same size.
    EXPECT_EQ(wmf->HimetricWidth(), 52917);  // 2000 / 96 inch
    EXPECT_EQ(wmf->HimetricHeight(), 26458);

    auto emf = Picture::FromBytes(Bytes(MakeEmf(2000, 1000, 52917, 26458, {0, 0, 587, 1000, 0x0000FF})));
    ASSERT_TRUE(emf);
    EXPECT_EQ(emf->format(), Format::Emf);
    EXPECT_EQ(emf->HimetricWidth(), 52917);
    EXPECT_EQ(emf->HimetricHeight(), 26458);

    // The red edge falls at 587 * 1022 / 2000 = 299.96, practically on column 300. A picture first
    // drawn at another size and then stretched would smear the edge over several columns.
    for (const auto* picture : {wmf.get(), emf.get()}) {
        QImage shown = picture->Render(QSize(1022, 511), Qt::black);
        ASSERT_EQ(shown.size(), QSize(1022, 511));
        // Solid red well inside, solid black beyond, one column at most in between.
        EXPECT_EQ(shown.pixel(100, 255), qRgb(255, 0, 0)) << int(picture->format());
        // Columns 299 and 300 are left unchecked, which gives the edge room for rounding.
        EXPECT_EQ(shown.pixel(298, 255), qRgb(255, 0, 0)) << int(picture->format());
        EXPECT_EQ(shown.pixel(301, 255), qRgb(0, 0, 0)) << int(picture->format());
        EXPECT_EQ(shown.pixel(900, 255), qRgb(0, 0, 0)) << int(picture->format());
    }
}

TEST(PictureBadInput, MislabelledEmptyTruncatedAndAbsurdPicturesDoNotLoad)
{
    QImage source = Solid(40, 30, Qt::red);
    QByteArray png = Encode(source, "png");
    QByteArray jpeg = Encode(source, "jpeg");
    QByteArray bmp = Encode(source, "bmp");

    // A BMP header that claims 30,000 x 30,000 pixels.
    QByteArray hugeBmp = bmp;
    // A BMP keeps its width at byte 18 and its height at byte 22, four bytes each, lowest first.
    // 30000 is 0x7530, so 0x30 is written before 0x75. The pixel data stays that of a 40 x 30
    // image.
    for (int i = 0; i < 4; ++i) {
        hugeBmp[18 + i] = char((30000 >> (8 * i)) & 0xFF);
        hugeBmp[22 + i] = char((30000 >> (8 * i)) & 0xFF);
    }
    // A JPEG whose frame header claims 30,000 x 30,000 pixels.
    QByteArray hugeJpeg = jpeg;
    // FF C0 marks the baseline frame header. After the marker come two length bytes and one for
    // the sample depth, so the height is at +5 and the width at +7, highest byte first.
    qsizetype sof = hugeJpeg.indexOf("\xFF\xC0");
    // A failed search gives -1, and the writes below would then land on unrelated bytes.
    ASSERT_GT(sof, 0);
    hugeJpeg[sof + 5] = char(30000 >> 8);
    hugeJpeg[sof + 6] = char(30000 & 0xFF);
    hugeJpeg[sof + 7] = char(30000 >> 8);
    hugeJpeg[sof + 8] = char(30000 & 0xFF);
    // A GIF screen of 30,000 x 30,000.
    QByteArray hugeGif("GIF89a\x30\x75\x30\x75\x00\x00\x00", 13);
    // The length is given because the bytes contain zeros. The image block claims the same 30,000
    // x 30,000 as the screen, with hardly any data behind it.
    hugeGif += QByteArray(",\0\0\0\0\x30\x75\x30\x75\0\x02\x02\x44\x01\0;", 17);
    // Metafiles whose frames are absurd.
    QByteArray hugeWmf = Bytes(MakeWmf(32000, 32000, 1, {0, 0, 10, 10, 0xFF}));
    QByteArray zeroWmf = Bytes(MakeWmf(0, 100, 96, {0, 0, 10, 10, 0xFF}));
    // The units per inch are the divisor when the size is worked out, so zero can't give a size.
    QByteArray noInchWmf = Bytes(MakeWmf(100, 100, 0, {0, 0, 10, 10, 0xFF}));
    // A HIMETRIC unit is a hundredth of a millimetre, so 80,000,000 of them are 800 metres.
    QByteArray hugeEmf = Bytes(MakeEmf(100, 100, 80000000, 80000000, {0, 0, 10, 10, 0xFF}));
    QByteArray emptyEmf = Bytes(MakeEmf(100, 100, 0, 0, {0, 0, 10, 10, 0xFF}));

    // The label only names the case in a failure message. The cut entries keep a valid beginning,
    // so recognising the format by its first bytes is not enough to load a picture.
    const std::pair<const char*, QByteArray> refused[] = {
        {"empty", QByteArray()},
        {"PNG signature only", png.left(8)},
        {"WebP header only", QByteArray("RIFF\x20\0\0\0WEBPVP8 ", 16)},
        {"text", QByteArray("this is not a bitmap\n")},
        {"BMP header only", bmp.left(14)},
        {"JPEG marker only", jpeg.left(3)},
        {"WMF placeable header only", Bytes(MakeWmf(100, 100, 96, {0, 0, 1, 1, 0})).left(22)},
        {"EMF header cut", Bytes(MakeEmf(100, 100, 2646, 2646, {0, 0, 1, 1, 0})).left(60)},
        {"BMP of 30,000 x 30,000", hugeBmp},
        {"JPEG of 30,000 x 30,000", hugeJpeg},
        {"GIF of 30,000 x 30,000", hugeGif},
        {"WMF of 32,000 inches", hugeWmf},
        {"WMF without a width", zeroWmf},
        {"WMF without units per inch", noInchWmf},
        {"EMF of 800 metres", hugeEmf},
        {"EMF without a frame", emptyEmf},
    };
    for (const auto& [what, bytes] : refused) EXPECT_FALSE(Picture::FromBytes(bytes)) << what;
}

TEST(PictureBadInput, DamagedDataAfterAGoodHeaderRendersOrFailsWithoutHarm)
{
    QImage source = Solid(300, 200, Qt::red);
    // The EMF frame matches its pixels at 96 dots per inch: 300 * 2540 / 96 rounds to 7938 and 200
    // * 2540 / 96 to 5292.
    const QByteArray whole[] = {Encode(source, "jpeg"), Encode(source, "bmp"), Encode(source, "ico"),
                                Bytes(MakeWmf(300, 200, 96, {0, 0, 100, 100, 0xFF})),
                                Bytes(MakeEmf(300, 200, 7938, 5292, {0, 0, 100, 100, 0xFF}))};
    for (const QByteArray& bytes : whole) {
        for (qsizetype cut : {bytes.size() / 2, bytes.size() - 1, bytes.size() * 9 / 10}) {
            auto picture = Picture::FromBytes(bytes.left(cut));
            // Refusing a cut file is a valid outcome. If it loads, Render may return a null image
            // or one of exactly the asked size; the pixels are not checked, since part of the data
            // is gone.
            if (!picture) continue;
            QImage shown = picture->Render(QSize(150, 100), Qt::black);
            EXPECT_TRUE(shown.isNull() || shown.size() == QSize(150, 100));
        }
    }
}

TEST(PictureBadInput, FilesThatCannotBeReadDoNotLoad)
{
    testing_support::TempDir dir;
    EXPECT_FALSE(Picture::Load((dir / "missing.bmp").string()));
    // Here the path is an existing folder, which can be found but not read as a file.
    EXPECT_FALSE(Picture::Load(dir.path().string()));
    EXPECT_FALSE(Picture::Load(dir.Write("empty.jpg", "").string()));
    EXPECT_FALSE(Picture::Load(dir.Write("text.bmp", "hello").string()));
    // This file loads although its name says JPEG, because the content decides the format and not
    // the extension.
    EXPECT_TRUE(Picture::Load(dir.Write("bitmap.jpg", Bytes(Encode(Solid(4, 4, Qt::red), "bmp"))).string()));
}

}  // namespace

// Today's formats, made by their real encoders; the picture of DrawQuarters shows which way up it is.
namespace {

using testing_support::DrawQuarters;
using testing_support::EncodePicture;
using testing_support::WriteExif;

// Names a pixel by its one strong channel, with enough room for the losses of JPEG and the like:
// (200, 30, 30) is still 'R'. White, black and mixed colours give '?', which shows up in the
// compared string.
char Colour(QRgb p)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 180 && g < 90 && b < 90) return 'R';
    if (g > 180 && r < 90 && b < 90) return 'G';
    if (b > 180 && r < 90 && g < 90) return 'B';
    return '?';
}

// The colours at the centres of the top-left, top-right, bottom-left and bottom-right quarters.
std::string Quarters(const QImage& image)
{
    // In a 64 x 32 picture the samples are at (16, 8), (48, 8), (16, 24) and (48, 24), far from
    // the borders between quarters where coding and scaling blend colours.
    const int w = image.width(), h = image.height();
    return {Colour(image.pixel(w / 4, h / 4)), Colour(image.pixel(3 * w / 4, h / 4)),
            Colour(image.pixel(w / 4, 3 * h / 4)), Colour(image.pixel(3 * w / 4, 3 * h / 4))};
}

// The whole picture at its own size, through the file.
QImage RenderFile(const std::filesystem::path& path, Format expected)
{
    auto picture = Picture::Load(path.string());
    EXPECT_TRUE(picture) << path;
    // The EXPECT above records the failure but goes on, so this return keeps the null picture from
    // being used. Callers then get a null image.
    if (!picture) return {};
    EXPECT_EQ(picture->format(), expected) << path;
    // Undoes the rounding of the stored size: 1693 units give 63.99 and so 64 pixels, 847 give
    // 32.01 and so 32.
    QSize size(PixelsFromHimetric(picture->HimetricWidth(), 96), PixelsFromHimetric(picture->HimetricHeight(), 96));
    return picture->Render(size, Qt::black);
}

}  // namespace

TEST(PictureTodaysFormats, EachEncodersFileLoadsByContentAtItsSizeRightSideUp)
{
    testing_support::TempDir dir;
    const auto png = dir / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 64, 32));
    // HEIC and AVIF share one container, and both are expected to report Format::Heif.
    const std::pair<const char*, Format> cases[] = {
        {"a.png", Format::Png}, {"a.webp", Format::Webp}, {"a.tif", Format::Tiff}, {"a.jpeg", Format::Jpeg},
        {"a.heic", Format::Heif}, {"a.avif", Format::Heif}, {"a.jxl", Format::Jxl},
    };
    for (const auto& [name, format] : cases) {
        ASSERT_TRUE(EncodePicture(png, dir / name)) << name;
        QImage shown = RenderFile(dir / name, format);
        EXPECT_EQ(shown.size(), QSize(64, 32)) << name;
        // The letters run top-left, top-right, bottom-left, bottom-right. An upside-down picture
        // would read BBRG, a mirrored one GRBB.
        EXPECT_EQ(Quarters(shown), "RGBB") << name;
        // Shown smaller, as the show asks: still the whole picture.
        auto picture = Picture::Load((dir / name).string());
        ASSERT_TRUE(picture) << name;
        QImage small = picture->Render(QSize(32, 16), Qt::black);
        EXPECT_EQ(small.size(), QSize(32, 16)) << name;
        EXPECT_EQ(Quarters(small), "RGBB") << name;
    }
}

TEST(PictureTodaysFormats, ExifOrientationTurnsAndMirrorsJpegPngWebpAndTiff)
{
    testing_support::TempDir dir;
    const auto png = dir / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 64, 32));
    // Where the red and green quarters end up; 5 to 8 stand the picture up (32 x 64).
    const char* expected[9] = {"", "RGBB", "GRBB", "BBGR", "BBRG", "RBGB", "BRBG", "BGBR", "GBRB"};
    struct Case {
        const char* name;
        int orientation;
    };
    std::vector<Case> cases;
    // PNG goes through all eight orientations; the other formats get 6, and JPEG also 8, enough to
    // show that their Exif block is found and applied.
    for (int o = 1; o <= 8; ++o) cases.push_back({"png", o});
    for (const char* ext : {"jpg", "webp", "tif"}) cases.push_back({ext, 6});
    cases.push_back({"jpg", 8});
    for (const Case& c : cases) {
        const auto file = dir / (std::string("o") + std::to_string(c.orientation) + "." + c.name);
        ASSERT_TRUE(EncodePicture(png, file)) << file;
        ASSERT_TRUE(WriteExif(file, c.orientation, "")) << file;
        auto picture = Picture::Load(file.string());
        ASSERT_TRUE(picture) << file;
        // Orientations 5 to 8 swap width and height, so the reported size must already be that of
        // the turned picture.
        const bool standing = c.orientation >= 5;
        EXPECT_EQ(picture->HimetricWidth(), standing ? 847 : 1693) << file;
        EXPECT_EQ(picture->HimetricHeight(), standing ? 1693 : 847) << file;
        const QSize upright = standing ? QSize(32, 64) : QSize(64, 32);
        // Orientation 6 is a quarter turn clockwise: the old bottom-left blue moves to the top
        // left and the old top-left red to the top right, which reads BRBG.
        EXPECT_EQ(Quarters(picture->Render(upright, Qt::black)), expected[c.orientation]) << file;
        // The scaled decode is turned too.
        EXPECT_EQ(Quarters(picture->Render(upright / 2, Qt::black)), expected[c.orientation]) << file;
    }
}

TEST(PictureTodaysFormats, HeifTurnsByItsOwnTransformsAndNeverAgainByExif)
{
    testing_support::TempDir dir;
    const auto png = dir / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 64, 32));
    ASSERT_TRUE(testing_support::MakeExifFile(dir / "six.exif", 6, "2025:07:14 10:20:30"));
    // irot 1 is a quarter turn anticlockwise, what Exif calls orientation 8.
    ASSERT_TRUE(EncodePicture(png, dir / "irot.avif", "--irot 1 --exif " + testing_support::Quoted(dir / "six.exif")));
    // This mirrors left to right, so red and green change places and the blue half looks the same.
    ASSERT_TRUE(EncodePicture(png, dir / "mirror.avif", "--imir 1"));
    ASSERT_TRUE(EncodePicture(png, dir / "exif6.heic"));
    // The Exif block is added after encoding, so it asks for a turn that the upright file itself
    // doesn't make.
    ASSERT_TRUE(WriteExif(dir / "exif6.heic", 6, ""));
    // irot.avif carries both a quarter turn anticlockwise and Exif orientation 6, a quarter turn
    // clockwise. Applying both would cancel out and read RGBB at 64 x 32 instead of GBRB at 32 x
    // 64. exif6.heic must stay as encoded.
    const std::pair<const char*, const char*> cases[] = {
        {"irot.avif", "GBRB"}, {"mirror.avif", "GRBB"}, {"exif6.heic", "RGBB"}};
    for (const auto& [name, quarters] : cases) {
        QImage shown = RenderFile(dir / name, Format::Heif);
        EXPECT_EQ(Quarters(shown), quarters) << name;
    }
    EXPECT_EQ(RenderFile(dir / "irot.avif", Format::Heif).size(), QSize(32, 64));
    EXPECT_EQ(RenderFile(dir / "exif6.heic", Format::Heif).size(), QSize(64, 32));
}

TEST(PictureTodaysFormats, BrokenHeifAvifAndJxlLoadOrRenderNothingWithoutHarm)
{
    testing_support::TempDir dir;
    const auto png = dir / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 256, 128));
    for (const char* name : {"a.heic", "a.avif", "a.jxl", "a.webp", "a.tif", "a.png"}) {
        ASSERT_TRUE(EncodePicture(png, dir / name)) << name;
        const std::string whole = testing_support::ReadWholeFile(dir / name);
        // Cut at several places: the header alone, half the data, all but the last bytes.
        for (std::size_t keep : {std::size_t(12), whole.size() / 2, whole.size() - 8}) {
            // The first 12 bytes are enough to name the format but hold no picture. Loading may
            // refuse any of the cuts.
            auto picture = Picture::FromBytes(Bytes(whole.substr(0, keep)));
            if (picture) {
                QImage shown = picture->Render(QSize(64, 32), Qt::black);
                if (!shown.isNull()) {
                    EXPECT_EQ(shown.size(), QSize(64, 32)) << name << " " << keep;
                }
            }
        }
    }
    // A HEIF whose codec no decoder has: its items claim a coding nobody knows.
    std::string heic = testing_support::ReadWholeFile(dir / "a.heic");
    // The replacement is as long as the original, so the sizes and offsets stored in the file
    // still fit. The search goes on behind each replaced name until none is left.
    for (std::size_t at = heic.find("hvc1"); at != std::string::npos; at = heic.find("hvc1", at + 4)) heic.replace(at, 4, "zzz1");
    auto unknown = Picture::FromBytes(Bytes(heic));
    // Either loading refuses the file or Render gives a null image. The order of the two
    // conditions matters, because unknown may be empty.
    EXPECT_TRUE(!unknown || unknown->Render(QSize(64, 32), Qt::black).isNull());
}

TEST(PictureColour, AnEmbeddedProfileIsConvertedToSrgbInEveryFormat)
{
    // colord's test profile swaps red and green: ImageMagick stores the red quarter as green
    // under it; shown in sRGB, it is red again. Without the conversion it would show green.
    testing_support::TempDir dir;
    const auto png = dir / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 64, 32));
    // These profiles come from the installed colord package. Without them the convert command
    // below fails and the test stops there.
    const std::string colord = "/usr/share/color/icc/colord/";
    const auto swapped = dir / "swapped.png";
    // The first -profile says the untagged source is sRGB, the second converts its values to the
    // swapped profile and embeds it. The PNG24 prefix keeps the output in plain RGB instead of a
    // palette or grey.
    ASSERT_TRUE(testing_support::RunQuiet("convert " + testing_support::Quoted(png) + " -profile " + colord +
                                          "sRGB.icc -profile " + colord + "SwappedRedAndGreen.icc " +
                                          testing_support::Quoted("PNG24:" + swapped.string())));
    const std::pair<const char*, Format> cases[] = {
        {"a.png", Format::Png}, {"a.jpg", Format::Jpeg}, {"a.tif", Format::Tiff}, {"a.webp", Format::Webp},
        {"a.heic", Format::Heif}, {"a.avif", Format::Heif}, {"a.jxl", Format::Jxl},
    };
    for (const auto& [name, format] : cases) {
        // The WebP encoder drops the profile unless told to keep it. Without the profile the
        // stored values would be taken as sRGB and the quarters would read GRBB.
        ASSERT_TRUE(EncodePicture(swapped, dir / name, std::string(name) == "a.webp" ? "-metadata icc" : "")) << name;
        EXPECT_EQ(Quarters(RenderFile(dir / name, format)), "RGBB") << name;
    }
}

TEST(PictureColour, AHeifNclxBoxInDisplayP3IsShownMoreSaturatedThanTheSameValuesInSrgb)
{
    // The same numbers mean a wider colour in Display P3: an orange gets redder and less blue in sRGB.
    testing_support::TempDir dir;
    const auto png = dir / "orange.png";
    ASSERT_TRUE(testing_support::RunQuiet("convert -size 16x16 'xc:rgb(200,120,60)' " + testing_support::Quoted("PNG24:" + png.string())));
    // The three numbers name the primaries, the transfer curve and the matrix. The two files
    // differ only in the first, 1 for sRGB's primaries and 12 for Display P3's, so a difference in
    // the result comes from the primaries.
    ASSERT_TRUE(EncodePicture(png, dir / "srgb.avif", "--cicp 1/13/6"));
    ASSERT_TRUE(EncodePicture(png, dir / "p3.avif", "--cicp 12/13/6"));
    const QRgb srgb = RenderFile(dir / "srgb.avif", Format::Heif).pixel(8, 8);
    const QRgb p3 = RenderFile(dir / "p3.avif", Format::Heif).pixel(8, 8);
    EXPECT_NEAR(qRed(srgb), 200, 3);
    EXPECT_NEAR(qGreen(srgb), 120, 3);
    EXPECT_NEAR(qBlue(srgb), 60, 3);
    // The margin of 8 is well above the tolerance of 3 allowed for coding loss, so noise alone
    // can't pass for the wider colour.
    EXPECT_GT(qRed(p3), qRed(srgb) + 8);
    EXPECT_LT(qBlue(p3), qBlue(srgb) - 8);
}

TEST(PictureTodaysFormats, AHeifShownSmallerLooksAsLibheifsFullSizeDecodeScaledDown)
{
    // An opaque HEIF shown smaller is scaled plane by plane before its colours are put together.
    // Whatever its depth, chroma layout, range and matrix, an odd size or a turn, the result must
    // be what libheif's own full-size RGB (heif-convert's PNG) looks like scaled once to the same
    // size. Both scalers average the pixels each shown one covers; Qt's rounds down, so they
    // differ by half a level on average and never by more than two.
    testing_support::TempDir dir;
    const auto png = dir / "source.png", png16 = dir / "source16.png", grey = dir / "grey.png";
    using testing_support::Quoted;
    using testing_support::RunQuiet;
    // The fixed seed gives the same picture in every run. Both sides are odd, so with halved
    // chroma the last column and row of chroma samples cover only part of a pair.
    ASSERT_TRUE(RunQuiet("convert -size 301x203 -seed 7 plasma:fractal -blur 0x2 " + Quoted("PNG24:" + png.string())));
    // The 16-bit copy is the source for the 10 and 12 bit files.
    ASSERT_TRUE(RunQuiet("convert " + Quoted(png) + " -depth 16 " + Quoted("PNG48:" + png16.string())));
    ASSERT_TRUE(RunQuiet("convert " + Quoted(png) + " -colorspace Gray " + Quoted("PNG24:" + grey.string())));
    struct Case {
        const char* name;
        std::filesystem::path source;
        const char* options;
    };
    const Case cases[] = {
        {"8bit.heic", png, "-q 90"},
        {"10bit.heic", png16, "-q 90 -b 10"},
        {"limited709.avif", png, "--cicp 1/13/1 -r limited -y 420"},
        {"full444.avif", png, "--cicp 1/13/6 -y 444"},
        {"12bit.avif", png16, "--cicp 1/13/9 -d 12 -y 422"},
        {"grey.avif", grey, "--cicp 1/13/6 -y 400"},
        {"turned.avif", png, "--irot 1 --imir 0"},
    };
    for (const Case& c : cases) {
        const auto file = dir / c.name;
        const std::string ext = file.extension().string();
        // The extension picks the program, and the two take their output differently: heif-enc
        // after -o, avifenc as the last argument.
        ASSERT_TRUE(ext == ".heic" ? RunQuiet("heif-enc " + std::string(c.options) + " " + Quoted(c.source) + " -o " + Quoted(file))
                                   : RunQuiet("avifenc -s 10 " + std::string(c.options) + " " + Quoted(c.source) + " " + Quoted(file)))
            << c.name;
        // The whole name is kept in front of the new extension, as in 8bit.heic.png, so no two
        // cases share a reference file.
        const auto reference = dir / (std::string(c.name) + ".png");
        ASSERT_TRUE(RunQuiet("heif-convert " + Quoted(file) + " " + Quoted(reference))) << c.name;
        const QImage full(QString::fromStdString(reference.string()));
        ASSERT_FALSE(full.isNull()) << c.name;
        auto picture = Picture::Load(file.string());
        ASSERT_TRUE(picture) << c.name;
        // Full size checks the colour conversion without any shrinking. Half rounds 301 x 203 to
        // 151 x 102, and the last size, 100 x 40, shrinks each direction by a different factor.
        for (const QSize size : {full.size(), full.size() / 2, QSize(full.width() / 3, full.height() / 5)}) {
            const QImage shown = picture->Render(size, Qt::black);
            ASSERT_EQ(shown.size(), size) << c.name;
            const QImage expected = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
            double total = 0;
            int largest = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                    // The absolute value is taken for each channel, so a pixel that is too bright
                    // can't make up for one that is too dark.
                    for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                        total += std::abs(d);
                        largest = std::max(largest, std::abs(d));
                    }
                }
            }
            // The sum covers three channels for each pixel, hence the factor 3.
            const double mean = total / (3.0 * size.width() * size.height());
            EXPECT_LT(mean, 0.75) << c.name << " at " << size.width() << "x" << size.height();
            EXPECT_LE(largest, 2) << c.name << " at " << size.width() << "x" << size.height();
        }
    }
}
