// The show as a person sees it, on a real X server of 1024 x 768: where pictures go, the order of
// the slides, captions, the exit triggers, the pointer, the preview inside a host window.
#include "tests/saver/show_fixture.h"
#include "tests/slideshow/exif_test_files.h"
#include "tests/support/bitmaps.h"
#include "tests/support/metafiles.h"

#include <algorithm>

using namespace testing_support;

namespace {

struct Rect {
    int x, y, w, h;
};

// The picture's rectangle is red to its edges and black around them.
void ExpectRedRectOnBlack(const X11Screen& screen, Rect r, const std::string& what)
{
    const int inside[][2] = {{r.x, r.y}, {r.x + r.w - 1, r.y}, {r.x, r.y + r.h - 1}, {r.x + r.w - 1, r.y + r.h - 1},
                             {r.x + r.w / 2, r.y + r.h / 2}};
    for (const auto& p : inside) EXPECT_TRUE(Near(screen.Pixel(p[0], p[1]), kRed)) << std::hex << screen.Pixel(p[0], p[1]) << std::dec << " " << what << " at " << p[0] << "," << p[1];
    const int outside[][2] = {{r.x - 1, r.y}, {r.x, r.y - 1}, {r.x + r.w, r.y + r.h - 1}, {r.x + r.w - 1, r.y + r.h},
                              {0, 0}, {1023, 767}};
    for (const auto& p : outside) {
        if (p[0] < 0 || p[1] < 0 || p[0] > 1023 || p[1] > 767) continue;
        EXPECT_EQ(screen.Pixel(p[0], p[1]), kBlack) << what << " at " << p[0] << "," << p[1];
    }
}

TEST_F(ShowTest, OnePictureIsPlacedOnBlackPixelForPixel)
{
    struct Case {
        int w, h;
        Rect where;
    };
    const Case cases[] = {
        {1022, 500, {1, 134, 1022, 500}},
        {2000, 1000, {1, 128, 1022, 511}},
        {1000, 2000, {320, 1, 383, 766}},
        {300, 200, {362, 284, 300, 200}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        std::filesystem::remove_all(media.path());
        std::filesystem::create_directories(media.path());
        media.Write("picture.bmp", SolidBmp(c.w, c.h, kRed));
        auto show = Start({});
        ASSERT_TRUE(show->WaitForOutput("slide 0 picture.bmp\n")) << show->output();
        X11Screen screen;
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        ASSERT_TRUE(X11Screen::WaitUntil([&] { return Near(screen.Pixel(c.where.x + 2, c.where.y + 2), kRed); })) << what;
        ExpectRedRectOnBlack(screen, c.where, what);
    }
}

TEST_F(ShowTest, MetafilesAreDrawnSharpAtTheirPlacementSize)
{
    // 2000 x 1000 pixels' worth, shown 1022 x 511 at (1, 128); the red part ends at column 300 of
    // the shown picture, a place between two pixels of the natural size.
    for (const std::string& name : {std::string("shape.wmf"), std::string("shape.emf")}) {
        std::filesystem::remove_all(media.path());
        std::filesystem::create_directories(media.path());
        media.Write(name, name.ends_with("wmf") ? MakeWmf(2000, 1000, 96, {0, 0, 587, 1000, 0x0000FF})
                                                : MakeEmf(2000, 1000, 52917, 26458, {0, 0, 587, 1000, 0x0000FF}));
        auto show = Start({});
        ASSERT_TRUE(show->WaitForOutput("slide 0 " + name + "\n")) << show->output();
        X11Screen screen;
        ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(100, 300) == kRed; })) << name;
        EXPECT_EQ(screen.Pixel(1, 128), kRed) << name;
        EXPECT_EQ(screen.Pixel(299, 638), kRed) << name;
        EXPECT_EQ(screen.Pixel(302, 300), kBlack) << name;
        EXPECT_EQ(screen.Pixel(1, 127), kBlack) << name;
        EXPECT_EQ(screen.Pixel(1, 639), kBlack) << name;
    }
}

TEST_F(ShowTest, SlidesComeInNameOrderAndStartAgain)
{
    media.Write("b.jpg", SolidBmp(40, 30, 0x00FF00));
    media.Write("A.bmp", SolidBmp(40, 30, 0x0000FF));
    media.Write("c.GIF", SolidBmp(40, 30, 0xFFFF00));
    auto show = Start({.pace = 100});
    EXPECT_TRUE(show->WaitForOutput("show fullscreen slides=3 mode=pictures music=0 interval=100\n"
                                    "slide 0 A.bmp\nslide 1 b.jpg\nslide 2 c.GIF\nslide 0 A.bmp\n"))
        << show->output();
}

TEST_F(ShowTest, APictureThatFailsIsSkippedAndAFolderOfFailuresEndsAtOnce)
{
    media.Write("1.bmp", "not a bitmap");
    media.Write("2.bmp", SolidBmp(40, 30, kRed));
    auto show = Start({.pace = 100});
    EXPECT_TRUE(show->WaitForOutput("skip 1.bmp\nslide 1 2.bmp\nskip 1.bmp\nslide 1 2.bmp\n")) << show->output();
    show.reset();

    std::filesystem::remove(media / "2.bmp");
    media.Write("0.jpg", "");
    media.Write("3.gif", "GIF89a");
    auto failing = Start({.pace = 100});
    std::optional<int> status = failing->Wait();
    ASSERT_TRUE(status) << failing->output();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(failing->output(), "show fullscreen slides=3 mode=pictures music=0 interval=100\n"
                                 "skip 0.jpg\nskip 1.bmp\nskip 3.gif\nskip 0.jpg\nend nothing-to-show\n");
}

std::string WithExif(const std::string& jpeg, const exif_test::ExifLayout& layout)
{
    // The Exif segment of the layout, put right after the start of a real JPEG.
    std::string exif = exif_test::MakeJpeg(layout);
    std::size_t end = exif.rfind("\xFF\xD9");
    if (layout.afterJfif) return exif.substr(0, end) + jpeg.substr(2);
    return exif.substr(0, end) + jpeg.substr(2);
}

TEST_F(ShowTest, CaptionsNameThePictureAndTheDateItWasTaken)
{
    X11Screen screen;
    const std::string jpeg = Shell("convert -size 64x48 xc:orange jpeg:- | base64 -w0");
    ASSERT_FALSE(jpeg.empty());
    std::string plain = Shell("echo " + jpeg + " | base64 -d | od -An -v -tx1 | tr -d ' \\n'");
    std::string bytes;
    for (std::size_t i = 0; i + 1 < plain.size(); i += 2) bytes += char(std::stoi(plain.substr(i, 2), nullptr, 16));
    ASSERT_GT(bytes.size(), 100u);
    // convert writes a JFIF header first: the camera layout puts the Exif block before it.
    exif_test::ExifLayout intel, motorola;
    motorola.bigEndian = true;
    media.Write("my.photo.jpg", WithExif(bytes, intel));
    media.Write("n.motorola.jpg", WithExif(bytes, motorola));
    media.Write("p.bmp", SolidBmp(20, 20, kRed));
    media.Write("q.wmf", MakeWmf(100, 100, 96, {0, 0, 50, 50, 0xFF}));
    auto show = Start({.pace = 100, .panel = 1});
    EXPECT_TRUE(show->WaitForOutput("slide 0 my.photo.jpg\ncaption myto.jpg　撮影日:2007:10:25 01:29:51\n"
                                    "slide 1 n.motorola.jpg\ncaption norola.jpg　撮影日:2007:10:25 01:29:51\n"
                                    "slide 2 p.bmp\ncaption p\n"
                                    "slide 3 q.wmf\ncaption q\n"))
        << show->output();
}

// The date's tag follows the user's language like every other text of the show.
TEST_F(ShowTest, TheCaptionsDateTagIsInTheUsersLanguage)
{
    X11Screen screen;
    const std::string jpeg = Shell("convert -size 64x48 xc:orange jpeg:- | base64 -w0");
    std::string plain = Shell("echo " + jpeg + " | base64 -d | od -An -v -tx1 | tr -d ' \\n'");
    std::string bytes;
    for (std::size_t i = 0; i + 1 < plain.size(); i += 2) bytes += char(std::stoi(plain.substr(i, 2), nullptr, 16));
    ASSERT_GT(bytes.size(), 100u);
    media.Write("my.photo.jpg", WithExif(bytes, exif_test::ExifLayout{}));
    const std::pair<const char*, const char*> cases[] = {
        {"LANG=C.UTF-8", "caption myto.jpg　撮影日:2007:10:25 01:29:51\n"},
        {"LANG=ja_JP.UTF-8", "caption myto.jpg　撮影日:2007:10:25 01:29:51\n"},
        {"LANG=en_US.UTF-8", "caption myto.jpg  Taken: 2007:10:25 01:29:51\n"},
        {"LANG=de_DE.UTF-8", "caption myto.jpg  Taken: 2007:10:25 01:29:51\n"},
    };
    WriteSettings({.pace = 100, .panel = 1});
    for (const auto& [lang, caption] : cases) {
        std::vector<std::string> env = Env();
        env.push_back(lang);
        ChildProcess show({kGlimmora, "s"}, env);
        EXPECT_TRUE(show.WaitForOutput(caption)) << lang << ": " << show.output();
    }
}

// The caption is drawn inside the show's own window, at its bottom-left corner: there is no
// window of its own. The window manager's close request removes only the caption.
TEST_F(ShowTest, TheCaptionIsDrawnAtTheBottomLeftOfTheShowsWindowAndTheWindowManagersCloseRemovesOnlyIt)
{
    media.Write("a.bmp", SolidBmp(200, 100, kRed));
    auto show = Start({.stop = 3, .panel = 1});
    ASSERT_TRUE(show->WaitForOutput("caption a\n")) << show->output();
    X11Screen screen;
    std::vector<Window> windows;
    ASSERT_TRUE(X11Screen::WaitUntil([&] {
        windows = screen.WindowsOf(show->pid());
        return windows.size() == 1;
    })) << windows.size();
    XWindowAttributes full = screen.Attributes(windows[0]);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(full.width, 1024);
    EXPECT_EQ(full.height, 768);
    // Above every other window, without a frame to grab.
    std::vector<std::string> state = screen.NetWmState(windows[0]);
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
    // The title bar: dark blue at its left end under the panel's frame, a bar under 60 pixels
    // high and wider than 300 at the bottom of the screen; black above it and right of it.
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return Near(screen.Pixel(5, 760), 0x0A246A, 60); }));
    int top = 767;
    while (top > 700 && screen.Pixel(5, top - 1) != kBlack) --top;
    EXPECT_GT(top, 768 - 60);
    EXPECT_NE(screen.Pixel(300, 766), kBlack);
    EXPECT_EQ(screen.Pixel(5, top - 2), kBlack);
    EXPECT_EQ(screen.Pixel(700, 766), kBlack);

    screen.SendCloseRequest(windows[0]);
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(5, 760) == kBlack; }));
    // A second request with no panel does nothing more; the show goes on.
    screen.SendCloseRequest(windows[0]);
    EXPECT_FALSE(show->Wait(std::chrono::milliseconds(500)));
    EXPECT_EQ(show->output().find("end"), std::string::npos) << show->output();
}

TEST_F(ShowTest, WithStopOneAOnePixelMoveFromWhereThePointerWasAtTheStartEndsTheShow)
{
    media.Write("a.bmp", SolidBmp(40, 30, kRed));
    media.Write("b.bmp", SolidBmp(40, 30, kRed));
    Shell("xdotool mousemove 100 100");
    auto show = Start({.pace = 100, .stop = 1});
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
    X11Screen screen;
    EXPECT_TRUE(screen.PointerInvisible());
    // Keys and clicks do nothing with Stop 1.
    Shell("xdotool key a click 1");
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\nslide 1 b.bmp\nslide 0 a.bmp\nslide 1 b.bmp\n")) << show->output();
    EXPECT_EQ(show->output().find("end"), std::string::npos) << show->output();
    // The very first motion, of one pixel, is already a move away from where the pointer was.
    Shell("xdotool mousemove 101 100");
    std::optional<int> status = show->Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << show->output();
    EXPECT_NE(show->output().find("\nend mouse\n"), std::string::npos) << show->output();
}

TEST_F(ShowTest, InputOverTheCaptionPanelIsInputToTheShow)
{
    media.Write("a.bmp", SolidBmp(40, 30, kRed));
    // Stop 2: a click on the panel ends the show; Stop 1: one pixel of motion over it does.
    const std::pair<int, std::string> cases[] = {{2, "click 1"}, {1, "mousemove_relative 1 0"}};
    for (const auto& [stop, input] : cases) {
        Shell("xdotool mousemove 20 760");  // where the panel's title bar will be
        auto show = Start({.stop = stop, .panel = 1});
        ASSERT_TRUE(show->WaitForOutput("caption a\n")) << show->output();
        X11Screen screen;
        ASSERT_TRUE(X11Screen::WaitUntil([&] { return Near(screen.Pixel(20, 760), 0x0A246A, 60) || Near(screen.Pixel(20, 750), 0x0A246A, 60); }));
        Shell("xdotool " + input);
        std::optional<int> status = show->Wait();
        ASSERT_TRUE(status) << input;
        EXPECT_TRUE(show->output().ends_with(stop == 2 ? "end click\n" : "end mouse\n")) << input << ": " << show->output();
    }
}

TEST_F(ShowTest, UnderAWindowManagerTheShowIsNamedAndLeftOutOfTaskBars)
{
    Openbox wm(x->display());
    ASSERT_TRUE(wm.ok());
    media.Write("a.bmp", SolidBmp(40, 30, kRed));
    auto show = Start({.stop = 0});
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
    X11Screen screen;
    std::vector<Window> windows;
    ASSERT_TRUE(X11Screen::WaitUntil([&] {
        windows = ManagedWindowsOf(screen, show->pid());
        return !windows.empty();
    }));
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(512, 384) == kRed; }));
    for (Window w : windows) {
        char* name = nullptr;
        ASSERT_TRUE(XFetchName(screen.display(), w, &name));
        EXPECT_STREQ(name, "Glimmora");
        XFree(name);
        std::vector<std::string> state = screen.NetWmState(w);
        for (const char* wanted : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_NE(std::find(state.begin(), state.end(), wanted), state.end()) << wanted;
    }
    // Another program's window, activated through the window manager, ends the show, Stop 0 or not.
    Window other = XCreateSimpleWindow(screen.display(), screen.root(), 10, 10, 50, 50, 0, 0, 0x404040);
    XMapRaised(screen.display(), other);
    XSync(screen.display(), False);
    ASSERT_TRUE(X11Screen::WaitUntil([&] {
        std::vector<Window> managed = ClientList(screen);
        return std::find(managed.begin(), managed.end(), other) != managed.end();
    }));
    Shell("xdotool windowactivate " + std::to_string(other));
    std::optional<int> status = show->Wait();
    ASSERT_TRUE(status) << show->output();
    EXPECT_TRUE(show->output().ends_with("end deactivate\n")) << show->output();
}

TEST_F(ShowTest, KeysAndClicksEndTheShowWhenTheirBitIsSet)
{
    media.Write("a.bmp", SolidBmp(40, 30, kRed));
    const std::pair<int, std::string> cases[] = {{4, "key a"}, {2, "click 3"}, {4, "key alt+F4"}};
    for (const auto& [stop, input] : cases) {
        auto show = Start({.stop = stop});
        ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
        X11Screen screen;
        ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(512, 384) == kRed; }));
        Shell("xdotool " + input);
        ASSERT_TRUE(show->Wait()) << input;
        std::string word = stop == 4 ? "key" : "click";
        EXPECT_NE(show->output().find("\nend " + word + "\n"), std::string::npos) << input << ": " << show->output();
    }
}

TEST_F(ShowTest, WithStopZeroOnlyFocusingAnotherWindowEndsTheShow)
{
    media.Write("a.bmp", SolidBmp(40, 30, kRed));
    media.Write("b.bmp", SolidBmp(40, 30, kRed));
    auto show = Start({.pace = 100, .stop = 0, .panel = 1});
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
    X11Screen screen;
    Shell("xdotool mousemove 10 10 key a click 1 mousemove 300 300 key Escape");
    ASSERT_TRUE(show->WaitForOutput("slide 1 b.bmp\ncaption b\nslide 0 a.bmp\ncaption a\nslide 1 b.bmp\n"));
    EXPECT_EQ(show->output().find("end"), std::string::npos) << show->output();
    Window other = screen.CreateWindow(10, 10, 50, 50);
    screen.Focus(other);
    std::optional<int> status = show->Wait();
    ASSERT_TRUE(status);
    EXPECT_NE(show->output().find("\nend deactivate\n"), std::string::npos) << show->output();
}

TEST_F(ShowTest, AnotherWindowTakingTheFocusWhileTheShowStartsEndsItToo)
{
    // The other window takes the focus again and again from before the show until after its first
    // slide: the show may never have the activation, and ends all the same.
    media.Write("a.bmp", SolidBmp(40, 30, kRed));
    X11Screen screen;
    Window other = screen.CreateWindow(10, 10, 50, 50);
    auto show = Start({.stop = 0});
    std::optional<int> status;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!status && std::chrono::steady_clock::now() < until) {
        screen.Focus(other);
        status = show->Wait(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(status) << show->output();
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(show->output().ends_with("end deactivate\n")) << show->output();
}

TEST_F(ShowTest, ThePreviewDrawsInsideItsHostAndEndsWhenTheHostIsDestroyed)
{
    media.Write("a.bmp", SolidBmp(1000, 500, kRed));
    X11Screen screen;
    Window host = screen.CreateWindow(100, 200, 152, 112, 0x00FF00);
    auto show = Start({}, {"p", std::to_string(host)});
    ASSERT_TRUE(show->WaitForOutput("show preview slides=1 mode=pictures music=0 interval=10000\nslide 0 a.bmp\n"))
        << show->output();
    // The host's 150 x 110 area is 150 x 75 of picture at (1, 18), on black.
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(100 + 75, 200 + 55) == kRed; })) << std::hex
        << screen.Pixel(100 + 75, 200 + 55);
    EXPECT_EQ(screen.Pixel(100 + 1, 200 + 18), kRed);
    EXPECT_EQ(screen.Pixel(100 + 150, 200 + 92), kRed);
    EXPECT_EQ(screen.Pixel(100 + 1, 200 + 17), kBlack);
    EXPECT_EQ(screen.Pixel(100 + 150, 200 + 93), kBlack);
    EXPECT_EQ(screen.Pixel(99, 199), kBlack);  // nothing outside the host
    EXPECT_EQ(screen.Pixel(1023, 0), kBlack);
    // The pointer vanishes over the preview too, and moving it there ends nothing.
    Shell("xdotool mousemove 170 250 mousemove 180 260 click 1");
    EXPECT_TRUE(X11Screen::WaitUntil([&] { return screen.PointerInvisible(); }));

    // The host grows: the preview fills it again, the picture placed for the new area.
    screen.Resize(host, 302, 222);
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(100 + 300, 200 + 110) == kRed; }));
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(100 + 1, 200 + 35) == kBlack; }));
    EXPECT_EQ(screen.Pixel(100 + 1, 200 + 36), kRed);
    EXPECT_EQ(screen.Pixel(100 + 300, 200 + 185), kRed);
    EXPECT_EQ(screen.Pixel(100 + 300, 200 + 186), kBlack);

    screen.Destroy(host);
    std::optional<int> status = show->Wait();
    ASSERT_TRUE(status) << show->output();
    EXPECT_EQ(*status, 0);
    EXPECT_NE(show->output().find("\nend host\n"), std::string::npos) << show->output();
}

}  // namespace
