// A phone's photo folder as a person sees it on a real X server of 1024 x 768: today's formats,
// upright by their Exif orientation or HEIF transforms, in their true colours.
#include "tests/saver/show_fixture.h"
#include "tests/support/encoded_pictures.h"

using namespace testing_support;

namespace {

char ScreenColour(std::uint32_t p)
{
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r > 180 && g < 90 && b < 90) return 'R';
    if (g > 180 && r < 90 && b < 90) return 'G';
    if (b > 180 && r < 90 && g < 90) return 'B';
    return '?';
}

// The colours at the centres of the quarters of the rectangle (top-left, top-right, bottom-left,
// bottom-right), and its corners just outside, which must be black.
std::string QuartersOnScreen(const X11Screen& screen, int x, int y, int w, int h)
{
    std::string seen{ScreenColour(screen.Pixel(x + w / 4, y + h / 4)), ScreenColour(screen.Pixel(x + 3 * w / 4, y + h / 4)),
                     ScreenColour(screen.Pixel(x + w / 4, y + 3 * h / 4)),
                     ScreenColour(screen.Pixel(x + 3 * w / 4, y + 3 * h / 4))};
    if (screen.Pixel(x - 1, y - 1) != 0 || screen.Pixel(x + w, y + h) != 0) seen += " not on black";
    return seen;
}

class PhotoShowTest : public ShowTest {
protected:
    // Shows the one picture of the folder and returns what its rectangle shows.
    std::string ShowAlone(const std::string& name, int x, int y, int w, int h)
    {
        auto show = Start({});
        if (!show->WaitForOutput("slide 0 " + name + "\n")) return "not shown: " + show->output();
        X11Screen screen;
        X11Screen::WaitUntil([&] { return screen.Pixel(x + w / 4, y + h / 4) != 0; });
        return QuartersOnScreen(screen, x, y, w, h);
    }
};

TEST_F(PhotoShowTest, PhonePhotosStandUprightAndEveryFormatIsShown)
{
    const auto png = config / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 400, 200));
    ASSERT_TRUE(MakeExifFile(config / "six.exif", 6, ""));
    struct Case {
        const char* name;
        std::string options;  // the encoder's
        int orientation;      // written by exiftool afterwards
        const char* quarters;
        bool standing;        // shown 200 x 400
    };
    const Case cases[] = {
        {"portrait.jpg", "", 6, "BRBG", true},
        {"portrait.jpeg", "", 8, "GBRB", true},
        {"screenshot.png", "", 0, "RGBB", false},
        {"download.webp", "", 6, "BRBG", true},
        {"scan.tif", "", 3, "BBGR", false},
        // irot 1 is a quarter turn anticlockwise; the Exif block's 6 is only information then.
        {"phone.avif", "--irot 1 --exif " + Quoted(config / "six.exif"), 0, "GBRB", true},
        {"iphone.heic", "", 0, "RGBB", false},
        {"photo.jxl", "", 0, "RGBB", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(media.path());
        std::filesystem::create_directories(media.path());
        ASSERT_TRUE(EncodePicture(png, media / c.name, c.options)) << c.name;
        if (c.orientation) {
            ASSERT_TRUE(WriteExif(media / c.name, c.orientation, "")) << c.name;
        }
        // Natural size, centred in the area of 1022 x 766 at (1, 1).
        const int w = c.standing ? 200 : 400, h = c.standing ? 400 : 200;
        EXPECT_EQ(ShowAlone(c.name, 1 + (1022 - w) / 2, 1 + (766 - h) / 2, w, h), c.quarters) << c.name;
    }
}

TEST_F(PhotoShowTest, ALargePortraitPhotoIsFittedByItsUprightSize)
{
    // 1600 x 1200 stored, 1200 x 1600 upright: the height decides, 574 x 766 at (225, 1).
    const auto png = config / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 1600, 1200));
    ASSERT_TRUE(EncodePicture(png, media / "tall.jpg"));
    ASSERT_TRUE(WriteExif(media / "tall.jpg", 6, ""));
    EXPECT_EQ(ShowAlone("tall.jpg", 225, 1, 574, 766), "BRBG");
}

TEST_F(PhotoShowTest, PicturesWithAColourProfileAreShownInTheirTrueColours)
{
    // Stored under colord's profile that swaps red and green: on the screen the red quarter is red.
    const auto png = config / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 400, 200));
    const std::string colord = "/usr/share/color/icc/colord/";
    const auto swapped = config / "swapped.png";
    ASSERT_TRUE(RunQuiet("convert " + Quoted(png) + " -profile " + colord + "sRGB.icc -profile " + colord +
                         "SwappedRedAndGreen.icc " + Quoted("PNG24:" + swapped.string())));
    for (const char* name : {"profiled.jpg", "profiled.heic"}) {
        std::filesystem::remove_all(media.path());
        std::filesystem::create_directories(media.path());
        ASSERT_TRUE(EncodePicture(swapped, media / name)) << name;
        EXPECT_EQ(ShowAlone(name, 312, 284, 400, 200), "RGBB") << name;
    }
}

TEST_F(PhotoShowTest, PicturesNoDecoderReadsAreSkippedWithATrace)
{
    const auto png = config / "source.png";
    ASSERT_TRUE(DrawQuarters(png, 64, 32));
    ASSERT_TRUE(EncodePicture(png, config / "whole.avif"));
    const std::string avif = ReadWholeFile(config / "whole.avif");
    media.Write("a.avif", avif.substr(0, avif.size() * 2 / 3));  // cut short
    media.Write("b.heic", "not a picture at all");
    ASSERT_TRUE(EncodePicture(png, media / "c.png"));
    auto show = Start({.pace = 100});
    EXPECT_TRUE(show->WaitForOutput("skip a.avif\nskip b.heic\nslide 2 c.png\nskip a.avif\nskip b.heic\nslide 2 c.png\n"))
        << show->output();
}

}  // namespace
