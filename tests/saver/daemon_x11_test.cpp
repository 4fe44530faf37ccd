// glimmora --daemon on a real X server: the XSync idle counter starts the show, xdotool's input
// keeps it away and ends it, and the daemon waits again; one daemon per display; a crashed show,
// SIGTERM and a vanished server.
#include "tests/saver/daemon_fixture.h"
#include "tests/saver/show_fixture.h"
#include "tests/support/bitmaps.h"
#include "tests/support/gnome_session.h"

#include <signal.h>

using namespace testing_support;

namespace {

class DaemonX11 : public ShowTest {
protected:
    void SetUp() override
    {
        ShowTest::SetUp();
        media.Write("picture.bmp", SolidBmp(64, 48, kRed));
    }
    std::unique_ptr<ChildProcess> StartDaemon(int seconds)
    {
        return Start({}, {"--daemon", "--after", std::to_string(seconds)});
    }
    static bool Gone(pid_t pid)
    {
        return ProcessState("/proc/" + std::to_string(pid) + "/stat") == 'Z';
    }
    void PressKeyOnShow()
    {
        std::string window = Shell("timeout 20 xdotool search --sync --onlyvisible --classname glimmora | head -n1");
        Shell("xdotool windowfocus --sync " + window + " key a");
    }
};

// gnome-session alone on a session bus of nobody's, as on X11 desktops whose session manager it
// is while the idle time comes from the X server.
struct GnomeSessionBus {
    TempDir dir;
    NobodySession session;
    GnomeSessionManager manager;
    std::string error = Start();

    ~GnomeSessionBus()
    {
        manager.Stop();
        StopChild(session.bus);
    }
    std::string Start()
    {
        if (std::string e = session.Prepare(dir); !e.empty()) return e;
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + session.runtime.string(),
                                           "HOME=" + session.runtime.string(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + session.busAddress, "DISPLAY"};
        const std::string config = session.OpenBusConfig(dir, "session", session.busAddress).string();
        if (std::string e = session.StartBus(dir, {"--config-file=" + config}, env); !e.empty()) return e;
        return manager.Start(dir, session, env);
    }
};

TEST_F(DaemonX11, IdleStartsTheShowAKeyEndsItAndTheDaemonWaitsAgain)
{
    auto daemon = StartDaemon(1);
    ASSERT_TRUE(daemon->WaitForOutput("daemon wait xsync 1000\n")) << daemon->output();
    ASSERT_TRUE(daemon->WaitForOutput("slide 0 picture.bmp\n")) << daemon->output();
    EXPECT_NE(daemon->output().find("daemon idle\ndaemon show "), std::string::npos) << daemon->output();
    pid_t first = ShowPid(*daemon, 1);
    ASSERT_GT(first, 0);

    PressKeyOnShow();
    ASSERT_TRUE(daemon->WaitForOutput("end key\n")) << daemon->output();
    ASSERT_TRUE(daemon->WaitForOutput("daemon show-ended 0\n")) << daemon->output();
    ASSERT_TRUE(WaitForCount(*daemon, "daemon wait xsync 1000\n", 2)) << daemon->output();
    // Nobody touches the desktop any more: a second idle second brings the show back.
    ASSERT_TRUE(WaitForCount(*daemon, "slide 0 picture.bmp\n", 2)) << daemon->output();
    pid_t second = ShowPid(*daemon, 2);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);

    // SIGTERM ends the show, then the daemon.
    ::kill(daemon->pid(), SIGTERM);
    std::optional<int> status = daemon->Wait();
    ASSERT_TRUE(status) << daemon->output();
    EXPECT_EQ(*status, 0);
    EXPECT_NE(daemon->output().find("daemon end signal\n"), std::string::npos);
    EXPECT_NE(daemon->output().find("end signal\n"), std::string::npos) << "the show ends in order";
    EXPECT_TRUE(Gone(second) || ::kill(second, 0) != 0);
}

TEST_F(DaemonX11, InputKeepsTheShowAwayUntilTheDesktopIsIdleForTheWholeWait)
{
    auto daemon = StartDaemon(2);
    ASSERT_TRUE(daemon->WaitForOutput("daemon wait xsync 2000\n")) << daemon->output();
    // A key every half second for three seconds: never two idle seconds in a row.
    auto lastInput = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        Shell("xdotool key shift");
        lastInput = std::chrono::steady_clock::now();
        EXPECT_FALSE(daemon->WaitForOutput("daemon idle\n", std::chrono::milliseconds(500))) << "after key " << i;
    }
    ASSERT_TRUE(daemon->WaitForOutput("daemon idle\n")) << daemon->output();
    auto idleAfter = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastInput);
    EXPECT_GE(idleAfter.count(), 1900) << "the wait counts from the last input";
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0);
}

TEST_F(DaemonX11, ACrashedShowIsFollowedByOneNewShowAfterTheNextIdleWait)
{
    auto daemon = StartDaemon(1);
    ASSERT_TRUE(daemon->WaitForOutput("slide 0 picture.bmp\n")) << daemon->output();
    pid_t first = ShowPid(*daemon, 1);
    ASSERT_GT(first, 0);
    ::kill(first, SIGSEGV);
    ASSERT_TRUE(daemon->WaitForOutput("daemon show-crashed\n")) << daemon->output();
    ASSERT_TRUE(WaitForCount(*daemon, "daemon wait xsync 1000\n", 2)) << daemon->output();
    ASSERT_TRUE(WaitForCount(*daemon, "slide 0 picture.bmp\n", 2)) << daemon->output();
    pid_t second = ShowPid(*daemon, 2);
    ASSERT_GT(second, 0);
    // The crashed show was reaped before the new one started: never two shows.
    EXPECT_NE(::kill(first, 0), 0);
    EXPECT_EQ(Count(daemon->output(), "daemon show "), 2);
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0);
}

// On a plain X11 desktop nobody serves org.freedesktop.ScreenSaver; the daemon does, and players'
// inhibitions keep the show away until the last one is let go or its player has left the bus.
TEST_F(DaemonX11, PlayersInhibitionsKeepTheShowAwayUntilTheLastOneGoes)
{
    TempDir busDir;
    const std::string address = "unix:path=" + (busDir / "bus").string();
    ChildProcess bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(busDir / "bus"); }));
    std::vector<std::string> env = Env();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    WriteSettings({});
    // A wait long enough for the players to start and ask, on a busy machine too.
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "4"}, env);
    ASSERT_TRUE(daemon.WaitForOutput("daemon wait xsync 4000\n")) << daemon.output();

    const std::string player = std::string(GLIMMORA_TEST_SUPPORT_DIR) + "/screensaver_inhibit.py";
    const std::vector<std::string> playerEnv{"DBUS_SESSION_BUS_ADDRESS=" + address};
    ChildProcess first({"/usr/bin/python3", player, "first"}, playerEnv);
    ASSERT_TRUE(first.WaitForOutput("inhibited")) << first.output();
    ChildProcess second({"/usr/bin/python3", player, "second"}, playerEnv);
    ASSERT_TRUE(second.WaitForOutput("inhibited")) << second.output();
    ASSERT_TRUE(daemon.WaitForOutput("daemon inhibited\n")) << daemon.output();
    EXPECT_NE(daemon.output().find("daemon inhibit first: playing a video\n"), std::string::npos);

    // One lets go: the other still holds the desktop awake.
    ::kill(first.pid(), SIGUSR1);
    ASSERT_TRUE(first.WaitForOutput("released")) << first.output();
    EXPECT_FALSE(daemon.WaitForOutput("daemon idle\n", std::chrono::seconds(5))) << daemon.output();
    EXPECT_EQ(Count(daemon.output(), "daemon wait xsync"), 1);

    // The other leaves the bus without a word: its inhibition goes with it.
    ::kill(second.pid(), SIGTERM);
    second.Wait();
    ASSERT_TRUE(WaitForCount(daemon, "daemon wait xsync 4000\n", 2)) << daemon.output();
    ASSERT_TRUE(daemon.WaitForOutput("daemon idle\n")) << daemon.output();
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
    ::kill(first.pid(), SIGTERM);
    ::kill(bus.pid(), SIGTERM);
    bus.Wait();
}

// The X server counts the idle time and knows nothing of gnome-session's inhibitors: the daemon
// heeds them itself, from before its first wait until the application lets go.
TEST_F(DaemonX11, GnomeSessionInhibitorsKeepTheShowAwayUntilTheyAreLetGo)
{
    GnomeSessionBus gnome;
    ASSERT_TRUE(gnome.error.empty()) << gnome.error;
    const std::string address = "DBUS_SESSION_BUS_ADDRESS=" + gnome.session.busAddress;
    ChildProcess inhibitor({"/usr/bin/gnome-session-inhibit", "--inhibit", "idle", "--inhibit-only"}, {address});
    ASSERT_TRUE(WaitUntil([&] { return gnome.manager.Call("IsInhibited", "8") == "(true,)"; }))
        << inhibitor.output() << gnome.manager.Log();
    std::vector<std::string> env = Env();
    env.push_back(address);
    WriteSettings({});
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, env);
    ASSERT_TRUE(daemon.WaitForOutput("daemon session-inhibited 1\n")) << daemon.output();
    // Three times the wait with nobody at the keyboard, and still no show.
    EXPECT_FALSE(daemon.WaitForOutput("daemon idle\n", std::chrono::seconds(3))) << daemon.output();

    ::kill(inhibitor.pid(), SIGTERM);
    ASSERT_TRUE(inhibitor.Wait());
    ASSERT_TRUE(daemon.WaitForOutput("daemon session-inhibited 0\ndaemon wait xsync 1000\n")) << daemon.output();
    ASSERT_TRUE(daemon.WaitForOutput("daemon idle\ndaemon show ")) << daemon.output();
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
}

TEST_F(DaemonX11, ASecondDaemonOnTheSameDisplaySaysSoAndEnds)
{
    auto daemon = StartDaemon(60);
    ASSERT_TRUE(daemon->WaitForOutput("daemon wait xsync 60000\n")) << daemon->output();
    auto second = StartDaemon(60);
    std::optional<int> status = second->Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(second->output(), "glimmora: the daemon already runs on this desktop (pid " + std::to_string(daemon->pid()) + ")\n");
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0);
}

TEST_F(DaemonX11, WithoutAnyDisplayOneLineAndStatusOne)
{
    WriteSettings({});
    std::vector<std::string> env = Env();
    // putenv of a bare name removes it: the child sees neither display.
    env.push_back("DISPLAY");
    env.push_back("WAYLAND_DISPLAY");
    ChildProcess p({kGlimmora, "--daemon"}, env);
    std::optional<int> status = p.Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(p.output(), "glimmora: no desktop to watch: neither WAYLAND_DISPLAY nor DISPLAY is set\n");
}

TEST_F(DaemonX11, TheXServerGoingAwayEndsTheShowAndTheDaemonWithoutSpinning)
{
    for (bool showing : {false, true}) {
        if (!x) x = std::make_unique<Xvfb>();
        ASSERT_TRUE(x->ok());
        auto daemon = StartDaemon(showing ? 1 : 600);
        ASSERT_TRUE(daemon->WaitForOutput(showing ? "slide 0 picture.bmp\n" : "daemon wait xsync")) << daemon->output();
        pid_t show = showing ? ShowPid(*daemon, 1) : 0;
        x.reset();
        std::optional<int> status = daemon->Wait(std::chrono::seconds(10));
        ASSERT_TRUE(status) << "showing " << showing << ": " << daemon->output();
        EXPECT_EQ(*status, 1) << daemon->output();
        EXPECT_NE(daemon->output().find("daemon end lost\n"), std::string::npos) << daemon->output();
        if (show) {
            EXPECT_NE(::kill(show, 0), 0) << "the show is gone too";
        }
    }
}

}  // namespace
