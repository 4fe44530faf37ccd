#include "platform/picture/picture.h"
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

QByteArray Encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

QImage Solid(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

std::string Bytes(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

TEST(PictureUnits, MulDivRoundsHalvesAwayFromZeroAndRefusesZeroDivisors)
{
    const std::int32_t cases[][4] = {
        {96, 2540, 96, 2540}, {1, 2540, 96, 26}, {2540, 96, 2540, 96}, {26, 96, 2540, 1},
        {3, 1, 2, 2},         {-3, 1, 2, -2},    {5, 7, 0, -1},        {INT32_MAX, 2, 1, -1},
        {1022, 2540, 96, 27040},
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c[0], c[1], c[2]), c[3]) << c[0] << "*" << c[1] << "/" << c[2];
    // A bitmap's pixel size survives the way through HIMETRIC at 96 dots per inch.
    for (int px : {1, 2, 95, 96, 97, 640, 1022, 6000, 30000})
        EXPECT_EQ(PixelsFromHimetric(HimetricFromPixels(px), 96), px) << px;
    EXPECT_EQ(PixelsFromHimetric(2540, 96), 96);
    EXPECT_EQ(PixelsFromHimetric(2540, 120), 120);
}

TEST(PictureFormats, BitmapsReportTheirSizeAt96DotsPerInchAndRenderRightSideUp)
{
    QImage source = Solid(64, 32, Qt::blue);
    QPainter(&source).fillRect(0, 0, 64, 8, Qt::red);  // the top band is red
    struct Case {
        const char* format;
        QByteArray bytes;
    };
    const Case cases[] = {{"bmp", Encode(source, "bmp")}, {"jpeg", Encode(source, "jpeg", 95)},
                          {"ico", Encode(source, "ico")}};
    for (const auto& c : cases) {
        auto picture = Picture::FromBytes(c.bytes);
        ASSERT_TRUE(picture) << c.format;
        EXPECT_EQ(picture->HimetricWidth(), 1693) << c.format;  // 64 * 2540 / 96
        EXPECT_EQ(picture->HimetricHeight(), 847) << c.format;
        QImage shown = picture->Render(QSize(64, 32), Qt::black);
        ASSERT_EQ(shown.size(), QSize(64, 32)) << c.format;
        EXPECT_GT(qRed(shown.pixel(32, 2)), 200) << c.format;
        EXPECT_GT(qBlue(shown.pixel(32, 28)), 200) << c.format;
    }
}

TEST(PictureFormats, GifsAreReadThroughTheirFirstFrame)
{
    testing_support::TempDir dir;
    auto path = dir / "tile.gif";
    ASSERT_EQ(std::system(("convert -size 30x20 xc:red '" + path.string() + "'").c_str()), 0);
    auto picture = Picture::Load(path.string());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format(), Format::Gif);
    EXPECT_EQ(PixelsFromHimetric(picture->HimetricWidth(), 96), 30);
    EXPECT_EQ(PixelsFromHimetric(picture->HimetricHeight(), 96), 20);
    EXPECT_EQ(picture->Render(QSize(30, 20), Qt::black).pixel(15, 10), qRgb(255, 0, 0));
}

TEST(PictureFormats, TransparentPartsShowTheBackground)
{
    QImage source = Solid(16, 16, Qt::transparent, QImage::Format_ARGB32);
    QPainter(&source).fillRect(0, 0, 8, 16, Qt::green);
    auto picture = Picture::FromBytes(Encode(source, "ico"));
    ASSERT_TRUE(picture);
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
    std::string entryA = a.substr(6, 16), entryB = b.substr(6, 16);
    std::string dataA = a.substr(22), dataB = b.substr(22);
    auto setOffset = [](std::string& entry, std::uint32_t offset) {
        for (int i = 0; i < 4; ++i) entry[12 + i] = char((offset >> (8 * i)) & 0xFF);
    };
    setOffset(entryA, 6 + 32);
    setOffset(entryB, static_cast<std::uint32_t>(6 + 32 + dataA.size()));
    std::string joined = std::string("\0\0\1\0\2\0", 6) + entryA + entryB + dataA + dataB;
    auto picture = Picture::FromBytes(Bytes(joined));
    ASSERT_TRUE(picture);
    EXPECT_EQ(PixelsFromHimetric(picture->HimetricWidth(), 96), 48);
    EXPECT_EQ(qBlue(picture->Render(QSize(48, 48), Qt::black).pixel(24, 24)), 255);
}

TEST(PictureFormats, ALargeJpegRendersAtTheAskedSizeWithItsColoursKept)
{
    QImage source = Solid(1600, 1200, Qt::white);
    QPainter(&source).fillRect(0, 0, 800, 1200, QColor(200, 30, 30));
    auto picture = Picture::FromBytes(Encode(source, "jpeg", 90));
    ASSERT_TRUE(picture);
    for (QSize size : {QSize(383, 287), QSize(200, 150), QSize(1599, 1199), QSize(150, 113)}) {
        QImage shown = picture->Render(size, Qt::black);
        ASSERT_EQ(shown.size(), size);
        EXPECT_EQ(shown.format(), QImage::Format_RGB32);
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
    EXPECT_EQ(wmf->HimetricWidth(), 52917);  // 2000 / 96 inch
    EXPECT_EQ(wmf->HimetricHeight(), 26458);

    auto emf = Picture::FromBytes(Bytes(MakeEmf(2000, 1000, 52917, 26458, {0, 0, 587, 1000, 0x0000FF})));
    ASSERT_TRUE(emf);
    EXPECT_EQ(emf->format(), Format::Emf);
    EXPECT_EQ(emf->HimetricWidth(), 52917);
    EXPECT_EQ(emf->HimetricHeight(), 26458);

    for (const auto* picture : {wmf.get(), emf.get()}) {
        QImage shown = picture->Render(QSize(1022, 511), Qt::black);
        ASSERT_EQ(shown.size(), QSize(1022, 511));
        // Solid red well inside, solid black beyond, one column at most in between.
        EXPECT_EQ(shown.pixel(100, 255), qRgb(255, 0, 0)) << int(picture->format());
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
    for (int i = 0; i < 4; ++i) {
        hugeBmp[18 + i] = char((30000 >> (8 * i)) & 0xFF);
        hugeBmp[22 + i] = char((30000 >> (8 * i)) & 0xFF);
    }
    // A JPEG whose frame header claims 30,000 x 30,000 pixels.
    QByteArray hugeJpeg = jpeg;
    qsizetype sof = hugeJpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    hugeJpeg[sof + 5] = char(30000 >> 8);
    hugeJpeg[sof + 6] = char(30000 & 0xFF);
    hugeJpeg[sof + 7] = char(30000 >> 8);
    hugeJpeg[sof + 8] = char(30000 & 0xFF);
    // A GIF screen of 30,000 x 30,000.
    QByteArray hugeGif("GIF89a\x30\x75\x30\x75\x00\x00\x00", 13);
    hugeGif += QByteArray(",\0\0\0\0\x30\x75\x30\x75\0\x02\x02\x44\x01\0;", 17);
    // Metafiles whose frames are absurd.
    QByteArray hugeWmf = Bytes(MakeWmf(32000, 32000, 1, {0, 0, 10, 10, 0xFF}));
    QByteArray zeroWmf = Bytes(MakeWmf(0, 100, 96, {0, 0, 10, 10, 0xFF}));
    QByteArray noInchWmf = Bytes(MakeWmf(100, 100, 0, {0, 0, 10, 10, 0xFF}));
    QByteArray hugeEmf = Bytes(MakeEmf(100, 100, 80000000, 80000000, {0, 0, 10, 10, 0xFF}));
    QByteArray emptyEmf = Bytes(MakeEmf(100, 100, 0, 0, {0, 0, 10, 10, 0xFF}));

    const std::pair<const char*, QByteArray> refused[] = {
        {"empty", QByteArray()},
        {"a PNG, whatever its name", png},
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
    const QByteArray whole[] = {Encode(source, "jpeg"), Encode(source, "bmp"), Encode(source, "ico"),
                                Bytes(MakeWmf(300, 200, 96, {0, 0, 100, 100, 0xFF})),
                                Bytes(MakeEmf(300, 200, 7938, 5292, {0, 0, 100, 100, 0xFF}))};
    for (const QByteArray& bytes : whole) {
        for (qsizetype cut : {bytes.size() / 2, bytes.size() - 1, bytes.size() * 9 / 10}) {
            auto picture = Picture::FromBytes(bytes.left(cut));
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
    EXPECT_FALSE(Picture::Load(dir.path().string()));
    EXPECT_FALSE(Picture::Load(dir.Write("empty.jpg", "").string()));
    EXPECT_FALSE(Picture::Load(dir.Write("text.bmp", "hello").string()));
    EXPECT_TRUE(Picture::Load(dir.Write("bitmap.jpg", Bytes(Encode(Solid(4, 4, Qt::red), "bmp"))).string()));
}

}  // namespace
