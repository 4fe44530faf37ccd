// The show inside somebody else's window (the hosted show and the previews), the signals that end
// every mode, one music stream per desktop, the covers of other monitors and a desktop scale
// factor, on a real X server.
#include "tests/saver/show_fixture.h"
#include "tests/player/sound_fixtures.h"
#include "tests/support/bitmaps.h"

#include <chrono>
#include <cstdio>
#include <fstream>

using namespace testing_support;

namespace {

std::string Hex(unsigned long window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

// A second of silence, long enough to be one track while the test looks.
std::string SilentWav() { return sound_fixtures::PcmWav(1, 16, 8000, std::string(16000, '\0')); }

std::size_t FilesIn(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// True once the process has installed its handler for `signal` (from /proc, SigCgt).
bool Catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

class HostTest : public ShowTest {
protected:
    TempDir sound;

    std::unique_ptr<ChildProcess> Run(const ShowSettings& s, std::vector<std::string> args,
                                      std::vector<std::string> extraEnv = {})
    {
        WriteSettings(s);
        std::vector<std::string> argv{kGlimmora};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = Env();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return std::make_unique<ChildProcess>(argv, env);
    }
};

TEST_F(HostTest, TheHostedShowAndThePreviewsDrawInsideTheirWindowCaptionIncluded)
{
    // 300 x 100 in a 400 x 300 host: natural size at (50, 100) of the host; the caption panel at
    // the host's bottom-left corner, over the black below the picture.
    media.Write("a.bmp", SolidBmp(300, 100, kRed));
    media.Write("song.wav", SilentWav());
    audio = "wav:" + sound.path().string();
    struct Case {
        std::vector<std::string> args;
        bool xscreensaverWindowDecimal;  // XSCREENSAVER_WINDOW as xsecurelock writes it, else hex
        std::string show;
    };
    const Case cases[] = {
        {{"--root"}, true, "show hosted slides=1 mode=pictures music=1 interval=10000\n"},
        {{"-root"}, false, "show hosted slides=1 mode=pictures music=1 interval=10000\n"},
        {{"--window-id", "HOST"}, false, "show preview slides=1 mode=pictures music=0 interval=10000\n"},
        {{"-root", "-window-id", "HOST"}, false, "show preview slides=1 mode=pictures music=0 interval=10000\n"},
        {{"p", "HOST"}, false, "show preview slides=1 mode=pictures music=0 interval=10000\n"},
    };
    X11Screen screen;
    for (const Case& c : cases) {
        std::filesystem::remove_all(sound.path());
        std::filesystem::create_directories(sound.path());
        Window host = screen.CreateWindow(100, 200, 400, 300, 0x00FF00);
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a == "HOST") a = Hex(host);
        const std::string label = args[0];
        auto show = Run({.panel = 1}, args,
                        {"XSCREENSAVER_WINDOW=" + (c.xscreensaverWindowDecimal ? std::to_string(host) : Hex(host))});
        ASSERT_TRUE(show->WaitForOutput(c.show + "slide 0 a.bmp\ncaption a\n")) << label << ": " << show->output();
        // The music starts after the first picture, on a thread of its own.
        const bool hosted = c.show.find("hosted") != std::string::npos;
        if (hosted) {
            ASSERT_TRUE(X11Screen::WaitUntil([&] { return FilesIn(sound.path()) == 1u; })) << label << ": " << show->output();
        }
        ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(100 + 200, 200 + 150) == kRed; })) << label;
        for (auto [x, y] : {std::pair{50, 100}, {349, 100}, {50, 199}, {349, 199}})
            EXPECT_EQ(screen.Pixel(100 + x, 200 + y), kRed) << label << " " << x << "," << y;
        for (auto [x, y] : {std::pair{49, 100}, {350, 199}, {200, 99}, {200, 200}, {1, 1}, {398, 1}})
            EXPECT_EQ(screen.Pixel(100 + x, 200 + y), kBlack) << label << " " << x << "," << y;
        // The caption is drawn inside the host, not as a window of its own.
        EXPECT_TRUE(X11Screen::WaitUntil([&] {
            for (int y = 299; y > 250; --y)
                if (Near(screen.Pixel(100 + 6, 200 + y), kTitleBar, 40)) return true;
            return false;
        })) << label;
        EXPECT_TRUE(screen.WindowsOf(show->pid()).empty()) << label;
        EXPECT_EQ(screen.Pixel(5, 767), kBlack) << label;  // nothing at the screen's corner
        // The host destroys its window while the show draws into it.
        screen.Destroy(host);
        std::optional<int> status = show->Wait();
        ASSERT_TRUE(status) << label << ": " << show->output();
        EXPECT_EQ(*status, 0) << label;
        EXPECT_TRUE(show->output().ends_with("end host\n")) << label << ": " << show->output();
        EXPECT_EQ(show->output().find("QWidget"), std::string::npos) << label << ": " << show->output();
        // The hosted show plays the music, the previews do not.
        EXPECT_EQ(FilesIn(sound.path()), hosted ? 1u : 0u) << label;
    }
}

TEST_F(HostTest, HostOptionsWithoutAUsableWindowEndAtOnceWithAReason)
{
    media.Write("a.bmp", SolidBmp(30, 20, kRed));
    X11Screen screen;
    Pixmap pixmap = XCreatePixmap(screen.display(), screen.root(), 8, 8, 24);
    XSync(screen.display(), False);
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> xscreensaverWindow;
        std::string says;
    };
    const Case cases[] = {
        {{"--root"}, std::nullopt, "XSCREENSAVER_WINDOW is not set"},
        {{"--root"}, "", "XSCREENSAVER_WINDOW is not set"},
        {{"-root"}, "garbage", "is not a window id"},
        {{"--root"}, "0x12zz", "is not a window id"},
        {{"--root"}, "-5", "is not a window id"},
        {{"--root"}, "0x7fffff0", "does not exist"},
        {{"--root"}, Hex(pixmap), "does not exist"},
        {{"--window-id"}, std::nullopt, "needs a window id"},
        {{"--window-id", "bogus"}, std::nullopt, "is not a window id"},
        {{"-window-id", "123456789"}, std::nullopt, "does not exist"},
        {{"--fullscreen"}, std::nullopt, "unknown option"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env;
        if (c.xscreensaverWindow) env.push_back("XSCREENSAVER_WINDOW=" + *c.xscreensaverWindow);
        auto p = Run({}, c.args, env);
        std::optional<int> status = p->Wait();
        const std::string label = c.args[0] + " " + c.xscreensaverWindow.value_or("(unset)");
        ASSERT_TRUE(status) << label;
        EXPECT_NE(*status, 0) << label;
        // One line that says why, and no show.
        EXPECT_TRUE(p->output().starts_with("glimmora: ")) << label << ": " << p->output();
        EXPECT_NE(p->output().find(c.says), std::string::npos) << label << ": " << p->output();
        EXPECT_EQ(std::count(p->output().begin(), p->output().end(), '\n'), 1) << label << ": " << p->output();
    }
}

TEST_F(HostTest, AHostedShowWithNothingToShowSaysSoAndStaysBlackUntilTheHostEndsIt)
{
    // A host that restarts a saver which exits (xsecurelock) must not start us again and again.
    X11Screen screen;
    Window host = screen.CreateWindow(100, 100, 200, 150, 0x00FF00);
    auto show = Run({}, {"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(host)});
    ASSERT_TRUE(show->WaitForOutput("end no-pictures\n")) << show->output();
    EXPECT_NE(show->output().find("フォルダに\n画像がありません。"), std::string::npos) << show->output();
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(200, 175) == kBlack; }));
    EXPECT_FALSE(show->Wait(std::chrono::milliseconds(500))) << show->output();
    ::kill(show->pid(), SIGTERM);
    std::optional<int> status = show->Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(show->output().ends_with("end signal\n")) << show->output();
}

TEST_F(HostTest, SignalsEndEveryModeInOrderWithStatusZero)
{
    media.Write("a.bmp", SolidBmp(30, 20, kRed));
    media.Write("b.bmp", SolidBmp(30, 20, kRed));
    media.Write("song.wav", SilentWav());
    X11Screen screen;
    struct Case {
        int signal;
        std::vector<std::string> args;
    };
    const Window host = screen.CreateWindow(0, 0, 200, 150);
    const Case cases[] = {{SIGTERM, {"s"}}, {SIGINT, {"--root"}}, {SIGHUP, {"--window-id", Hex(host)}}, {SIGTERM, {"--root"}}};
    for (const Case& c : cases) {
        std::filesystem::remove_all(sound.path());
        std::filesystem::create_directories(sound.path());
        audio = "wav:" + sound.path().string();
        const std::string label = c.args[0] + " " + std::to_string(c.signal);
        auto show = Run({.pace = 100}, c.args, {"XSCREENSAVER_WINDOW=" + std::to_string(host)});
        ASSERT_TRUE(show->WaitForOutput("slide 1 b.bmp\n")) << label << ": " << show->output();
        ::kill(show->pid(), c.signal);
        std::optional<int> status = show->Wait(std::chrono::seconds(5));
        ASSERT_TRUE(status) << label << ": " << show->output();
        EXPECT_EQ(*status, 0) << label;
        EXPECT_TRUE(show->output().ends_with("end signal\n")) << label << ": " << show->output();
        // The process is gone with its threads; no window of it is left on the screen.
        EXPECT_TRUE(screen.WindowsOf(show->pid()).empty()) << label;
    }
}

TEST_F(HostTest, ASignalDuringStartUpEndsTheProgramCleanly)
{
    media.Write("a.bmp", SolidBmp(30, 20, kRed));
    for (const std::string& mode : {std::string("s"), std::string("--root")}) {
        X11Screen screen;
        Window host = screen.CreateWindow(0, 0, 100, 100);
        auto show = Run({}, {mode}, {"XSCREENSAVER_WINDOW=" + Hex(host)});
        // As soon as the program can take it: before the show has started.
        ASSERT_TRUE(X11Screen::WaitUntil([&] { return Catches(show->pid(), SIGTERM); }, std::chrono::seconds(10)));
        ::kill(show->pid(), SIGTERM);
        std::optional<int> status = show->Wait(std::chrono::seconds(10));
        ASSERT_TRUE(status) << mode << ": " << show->output();
        EXPECT_EQ(*status, 0) << mode << ": " << show->output();
        EXPECT_TRUE(show->output().ends_with("end signal\n")) << mode << ": " << show->output();
    }
}

TEST_F(HostTest, ASignalWhileTheNothingToShowMessageIsUpEndsTheProgram)
{
    auto show = Run({}, {"s"});
    ASSERT_NE(Shell("timeout 20 xdotool search --sync --onlyvisible --name '^Glimmora$' | head -n1"), "");
    ::kill(show->pid(), SIGTERM);
    std::optional<int> status = show->Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status) << show->output();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(show->output(), "end signal\n");
}

TEST_F(HostTest, OneInstancePerDesktopPlaysTheMusicAndAKilledOneLetsANewOnePlay)
{
    media.Write("a.bmp", SolidBmp(30, 20, kRed));
    media.Write("song.wav", SilentWav());
    audio = "wav:" + sound.path().string();
    X11Screen screen;
    Window left = screen.CreateWindow(0, 0, 300, 200);
    Window right = screen.CreateWindow(400, 0, 300, 200);
    auto first = Run({}, {"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(left)});
    ASSERT_TRUE(first->WaitForOutput("track 0 song.wav\n")) << first->output();
    auto second = Run({}, {"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(right)});
    ASSERT_TRUE(second->WaitForOutput("slide 0 a.bmp\n")) << second->output();
    EXPECT_NE(second->output().find("show hosted slides=1 mode=pictures music=0 "), std::string::npos) << second->output();
    EXPECT_EQ(second->output().find("track"), std::string::npos) << second->output();
    // A sibling killed outright: its lock goes with it, and the next instance plays.
    ::kill(first->pid(), SIGKILL);
    ASSERT_TRUE(first->Wait());
    Window again = screen.CreateWindow(0, 300, 300, 200);
    auto third = Run({}, {"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(again)});
    ASSERT_TRUE(third->WaitForOutput("slide 0 a.bmp\n")) << third->output();
    EXPECT_TRUE(third->WaitForOutput("track 0 song.wav\n")) << third->output();
    EXPECT_NE(third->output().find(" music=1 "), std::string::npos) << third->output();
    EXPECT_EQ(second->output().find("track"), std::string::npos) << second->output();
}

TEST_F(HostTest, APictureCoversItsOwnDevicePixelsWhateverTheScaleFactor)
{
    media.Write("a.bmp", SolidBmp(300, 200, kRed));
    for (const std::string& scale : {std::string("QT_SCALE_FACTOR=2"), std::string("QT_SCREEN_SCALE_FACTORS=2")}) {
        auto show = Run({}, {"s"}, {scale});
        ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
        X11Screen screen;
        // 1022 x 766 of area: (362, 284) to (661, 483), black around it.
        ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(512, 384) == kRed; })) << scale;
        for (auto [x, y] : {std::pair{362, 284}, {661, 284}, {362, 483}, {661, 483}})
            EXPECT_EQ(screen.Pixel(x, y), kRed) << scale << " " << x << "," << y;
        for (auto [x, y] : {std::pair{361, 284}, {362, 283}, {662, 483}, {661, 484}})
            EXPECT_EQ(screen.Pixel(x, y), kBlack) << scale << " " << x << "," << y;
    }
}

// A desktop of two monitors side by side, 1024 x 768 each, the left one primary.
class TwoMonitors : public HostTest {
protected:
    void SetUp() override
    {
        x = std::make_unique<Xvfb>("2048x768x24");
        ASSERT_TRUE(x->ok());
        // The output's own monitor becomes the left one, so there are exactly two.
        Shell("xrandr --setmonitor '*left' 1024/270x768/203+0+0 screen && "
              "xrandr --setmonitor right 1024/270x768/203+1024+0 none");
        ASSERT_NE(Shell("xrandr --listmonitors"), "");
        ASSERT_NE(Shell("xrandr --listmonitors | head -n1").find("Monitors: 2"), std::string::npos)
            << Shell("xrandr --listmonitors");
    }
};

TEST_F(TwoMonitors, TheOtherMonitorIsBlackAndMotionThereEndsTheShowWithStopOne)
{
    Openbox wm(x->display());
    ASSERT_TRUE(wm.ok());
    media.Write("a.bmp", SolidBmp(300, 200, kRed));
    X11Screen screen;
    // A desktop that is green everywhere, which the show must hide.
    Shell("xsetroot -solid '#00FF00'");
    ASSERT_EQ(screen.Pixel(1500, 384), 0x00FF00u);
    Shell("xdotool mousemove 1500 300");
    auto show = Run({.stop = 1}, {"s"});
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\n")) << show->output();
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(512, 384) == kRed; })) << show->output();
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(1500, 384) == kBlack; })) << show->output() << std::hex
        << screen.Pixel(1500, 384);
    for (auto [x, y] : {std::pair{1024, 0}, {1100, 100}, {1899, 599}, {2047, 767}, {1024, 767}})
        EXPECT_EQ(screen.Pixel(x, y), kBlack) << x << "," << y;
    // The show itself stays on the primary monitor, at that monitor's size.
    EXPECT_EQ(screen.Pixel(362, 284), kRed);
    EXPECT_EQ(screen.Pixel(361, 284), kBlack);
    // A click on the cover does nothing with Stop 1, nor does it count as losing the activation.
    Shell("xdotool click 1");
    EXPECT_FALSE(show->Wait(std::chrono::milliseconds(300))) << show->output();
    Shell("xdotool mousemove 1501 300");
    std::optional<int> status = show->Wait();
    ASSERT_TRUE(status) << show->output();
    EXPECT_TRUE(show->output().ends_with("end mouse\n")) << show->output();
}

}  // namespace
