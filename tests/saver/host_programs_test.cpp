// Glimmora under the real screen-saver hosts: xscreensaver 6 (which refuses to start hacks as
// root, so it runs as an unprivileged user when the test is root) and xsecurelock.
#include "tests/saver/show_fixture.h"
#include "tests/player/sound_fixtures.h"
#include "tests/support/bitmaps.h"

#include <pwd.h>


using namespace testing_support;

namespace {

bool Alive(pid_t pid)
{
    // A zombie has left already; its parent just has not looked yet.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

class HostProgramTest : public ShowTest {
protected:
    TempDir home;
    TempDir sound;
    TempDir programs;
    bool asNobody = ::geteuid() == 0;
    // The program the hosts start. The unprivileged user may not reach the build tree (a checkout
    // in a private folder), so it gets a copy of its own.
    std::string hackPath = kGlimmora;

    void SetUp() override
    {
        ShowTest::SetUp();
        if (asNobody) {
            hackPath = (programs.path() / "glimmora").string();
            std::filesystem::copy_file(kGlimmora, hackPath);
        }
        media.Write("a.bmp", SolidBmp(300, 200, kRed));
        media.Write("song.wav", sound_fixtures::PcmWav(1, 16, 8000, std::string(16000, '\0')));
        WriteSettings({.panel = 1});
        audio = "wav:" + sound.path().string();
    }

    // Everything the host's user must read or write becomes theirs.
    void HandOver()
    {
        if (!asNobody) return;
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const TempDir* dir : {&home, &sound, &config, &runtime, &media, &programs}) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir->path()))
                ASSERT_EQ(::lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(::chown(dir->path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }

    // A host program with the show's environment, as the unprivileged user when we are root.
    std::unique_ptr<ChildProcess> StartHost(const std::vector<std::string>& command,
                                            const std::vector<std::string>& extraEnv = {})
    {
        std::vector<std::string> argv;
        if (asNobody)
            argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        argv.insert(argv.end(), {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + home.path().string()});
        for (const std::string& e : Env()) argv.push_back(e);
        argv.insert(argv.end(), extraEnv.begin(), extraEnv.end());
        argv.insert(argv.end(), command.begin(), command.end());
        return std::make_unique<ChildProcess>(argv);
    }
};

TEST_F(HostProgramTest, XscreensaverShowsTheHackInItsWindowPlaysOnceAndStopsItWithinASecond)
{
    home.Write(".xscreensaver", "mode: one\nselected: 0\nlock: False\ntimeout: 0:30:00\nsplash: False\n"
                                "fade: False\nunfade: False\nprograms: " + hackPath + " --root \\n\n");
    HandOver();
    auto xscreensaver = StartHost({"/usr/bin/xscreensaver", "--no-splash", "--verbose"});
    const std::string command = "HOME=" + home.path().string() + " xscreensaver-command ";
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return Shell(command + "-time 2>&1").find("no screensaver") == std::string::npos; }))
        << xscreensaver->output();
    // A daemon that has only just started may not take the first request yet: ask again.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        Shell(command + "-activate");
        started = xscreensaver->WaitForOutput("slide 0 a.bmp\ncaption a\n", std::chrono::seconds(4));
    }
    ASSERT_TRUE(started) << xscreensaver->output();
    // xscreensaver says: forked "<command>" in pid <n> on window 0x<id>
    const std::string log = xscreensaver->output();
    const std::size_t inPid = log.find(" in pid ");
    const std::size_t onWindow = log.find(" on window ", inPid);
    ASSERT_TRUE(inPid != std::string::npos && onWindow != std::string::npos) << log;
    const pid_t hack = std::stoi(log.substr(inPid + 8));
    const Window window = std::stoul(log.substr(onWindow + 11), nullptr, 16);
    EXPECT_NE(log.find("show hosted slides=1 mode=pictures music=1 interval=10000\n"), std::string::npos) << log;
    // The music starts after the first picture, on a thread of its own.
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return !std::filesystem::is_empty(sound.path()); })) << xscreensaver->output();

    // The picture at its own size in the middle of xscreensaver's window, pixel for pixel.
    X11Screen screen;
    XWindowAttributes a = screen.Attributes(window);
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(screen.display(), window, screen.root(), 0, 0, &left, &top, &child);
    const int x = left + 1 + (a.width - 2 - 300) / 2, y = top + 1 + (a.height - 2 - 200) / 2;
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(x + 150, y + 100) == kRed; }));
    for (auto [dx, dy] : {std::pair{0, 0}, {299, 0}, {0, 199}, {299, 199}})
        EXPECT_EQ(screen.Pixel(x + dx, y + dy), kRed) << dx << "," << dy;
    for (auto [dx, dy] : {std::pair{-1, 0}, {0, -1}, {300, 199}, {299, 200}})
        EXPECT_EQ(screen.Pixel(x + dx, y + dy), kBlack) << dx << "," << dy;
    // The caption's title bar inside the window's bottom-left corner.
    EXPECT_TRUE(X11Screen::WaitUntil([&] {
        for (int row = a.height - 1; row > a.height - 60; --row)
            if (Near(screen.Pixel(left + 6, top + row), 0x0A246A, 40)) return true;
        return false;
    }));

    // Deactivation: one SIGTERM from xscreensaver, and the hack is gone within a second.
    Shell(command + "-deactivate");
    EXPECT_TRUE(X11Screen::WaitUntil([&] { return !Alive(hack); }, std::chrono::seconds(1)));
    // xscreensaver-gfx sends SIGTERM and leaves, taking its window along: whichever the hack
    // hears of first ends it.
    ASSERT_TRUE(xscreensaver->WaitForOutput("\nend ")) << xscreensaver->output();
    EXPECT_TRUE(xscreensaver->WaitForOutput("\nend signal\n", std::chrono::milliseconds(100)) ||
                xscreensaver->output().find("\nend host\n") != std::string::npos)
        << xscreensaver->output();
    // The music reached the sound device once.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sound.path()), {}), 1);
    const std::string all = xscreensaver->output();
    std::size_t tracks = 0;
    for (std::size_t at = all.find("track "); at != std::string::npos; at = all.find("track ", at + 1)) ++tracks;
    EXPECT_EQ(tracks, 1u) << all;
    EXPECT_EQ(all.find("crashed"), std::string::npos) << all;
    ::kill(xscreensaver->pid(), SIGTERM);
    EXPECT_TRUE(xscreensaver->Wait());
}

TEST_F(HostProgramTest, XsecurelockRunsTheSaverOnceAndItEndsWithTheLocker)
{
    HandOver();
    auto locker = StartHost({"/usr/bin/xsecurelock"}, {"XSECURELOCK_SAVER=" + hackPath});
    ASSERT_TRUE(locker->WaitForOutput("slide 0 a.bmp\n")) << locker->output();
    X11Screen screen;
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(512, 384) == kRed; }));
    EXPECT_EQ(screen.Pixel(362, 284), kRed);
    EXPECT_EQ(screen.Pixel(361, 284), kBlack);
    // Still the first saver a while later: it was not ended and started again.
    EXPECT_FALSE(locker->WaitForOutput("end", std::chrono::milliseconds(1500))) << locker->output();
    const std::string& log = locker->output();
    EXPECT_EQ(log.find("show hosted"), log.rfind("show hosted")) << log;
    EXPECT_NE(log.find("show hosted slides=1 mode=pictures music=1 "), std::string::npos) << log;
    // The locker goes (as when it is killed): the saver ends with it.
    // The saver is a grandchild of the locker (xsecurelock starts it through saver_multiplex).
    const std::string saverPids =
        Shell("pgrep -x glimmora -P \"$(pgrep -d, -P " + std::to_string(locker->pid()) + ")\"");
    ASSERT_FALSE(saverPids.empty()) << Shell("ps -ef");
    ::kill(locker->pid(), SIGTERM);
    const pid_t saver = std::stoi(saverPids);
    EXPECT_TRUE(X11Screen::WaitUntil([&] { return !Alive(saver); }, std::chrono::seconds(3))) << locker->output();
    locker->Wait(std::chrono::seconds(3));
    EXPECT_EQ(locker->output().find("crash"), std::string::npos) << locker->output();
}

}  // namespace
