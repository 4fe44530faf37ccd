// glimmora --daemon under real Wayland compositors: GNOME's mutter (its idle monitor on the
// session bus) and sway 1.7 (org_kde_kwin_idle), both headless and run as an unprivileged user.
#include "tests/saver/daemon_fixture.h"
#include "tests/support/bitmaps.h"
#include "tests/support/kwin_session.h"
#include "tests/support/mutter_session.h"
#include "tests/support/sanitizer_env.h"
#include "tests/support/sway_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <memory>
#include <sstream>

using namespace testing_support;

namespace {

const std::string kGlimmora = std::string(GLIMMORA_BIN_DIR) + "/glimmora";

class DaemonWayland : public ::testing::Test {
protected:
    TempDir config;
    TempDir media;

    void SetUp() override
    {
        media.Write("picture.bmp", SolidBmp(64, 48, 0xFF0000));
        config.Write("Kesmaro/Tavindo.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"
                                            "\"DataPath\"=\"" + media.path().string() + "\"\n");
    }
    // Its desktop gone, the daemon ends by itself with status 1 and says why.
    static void ExpectEndsAsLost(ChildProcess& daemon)
    {
        std::optional<int> status = daemon.Wait(std::chrono::seconds(10));
        ASSERT_TRUE(status) << daemon.output();
        EXPECT_EQ(*status, 1);
        EXPECT_NE(daemon.output().find("daemon end lost\n"), std::string::npos) << daemon.output();
    }
    std::vector<std::string> Env(std::vector<std::string> session) const
    {
        session.push_back("XDG_CONFIG_HOME=" + config.path().string());
        session.push_back("GLIMMORA_TRACE=1");
        session.push_back("GLIMMORA_AUDIO=null");
        for (std::string& e : SanitizerEnv()) session.push_back(std::move(e));
        return session;
    }
    // A two-second clip made by ffmpeg in `folder`; empty when it could not be made.
    static std::string MakeClip(const TempDir& folder)
    {
        const std::string video = (folder / "clip.mp4").string();
        const std::string command = "ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 -t 2 -pix_fmt yuv420p '" +
                                    video + "'";
        return std::system(command.c_str()) == 0 ? video : std::string();
    }
    // mpv looping that clip as a client of the compositor whose `session` environment is given, its
    // home in `videos`; `option` is one more of mpv's options. Null when the clip could not be made.
    static std::unique_ptr<ChildProcess> StartPlayer(std::vector<std::string> session, const TempDir& videos,
                                                     const std::string& option)
    {
        const std::string video = MakeClip(videos);
        if (video.empty()) return nullptr;
        session.push_back("HOME=" + videos.path().string());
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/mpv", "--no-config", "--vo=wlshm", "--ao=null", "--loop=inf", option, video},
            session);
    }
    // The idle report may not come before `seconds` after the last input; `input` makes one.
    static void ExpectInputKeepsIdleAway(ChildProcess& daemon, int seconds, const std::function<bool()>& input)
    {
        const int before = Count(daemon.output(), "daemon idle\n");
        auto last = std::chrono::steady_clock::now();
        for (int i = 0; i < 2 * seconds + 2; ++i) {
            ASSERT_TRUE(input());
            last = std::chrono::steady_clock::now();
            daemon.WaitForOutput(std::string(1, '\x01'), std::chrono::milliseconds(500));
            EXPECT_EQ(Count(daemon.output(), "daemon idle\n"), before) << "after input " << i;
        }
        ASSERT_TRUE(WaitForCount(daemon, "daemon idle\n", before + 1)) << daemon.output();
        auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last);
        EXPECT_GE(after.count(), seconds * 1000 - 100) << "the wait counts from the last input";
    }
};

TEST_F(DaemonWayland, OnGnomeTheIdleMonitorStartsTheShowAndTheWaitCountsAgainFromItsEnd)
{
    MutterSession mutter;
    ASSERT_TRUE(mutter.ok()) << mutter.error();
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, Env(mutter.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon wait org.gnome.Mutter.IdleMonitor 1000\n")) << daemon.output();
    // Mutter lends the show an activation token, against its focus-stealing prevention.
    ASSERT_TRUE(daemon.WaitForOutput("daemon idle\ndaemon activation-token\ndaemon show ")) << daemon.output();
    // The show is up (its signal handling with it).
    ASSERT_TRUE(daemon.WaitForOutput("show fullscreen")) << daemon.output();
    pid_t show = ShowPid(daemon, 1);
    ASSERT_GT(show, 0) << daemon.output();

    // The show ends without any input: the desktop stays idle, and the next wait counts from now.
    ::kill(show, SIGTERM);
    ASSERT_TRUE(daemon.WaitForOutput("daemon show-ended 0\n")) << daemon.output();
    ASSERT_TRUE(WaitForCount(daemon, "daemon wait org.gnome.Mutter.IdleMonitor 1000\n", 2)) << daemon.output();
    auto armed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForCount(daemon, "daemon idle\n", 2)) << daemon.output();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - armed).count(), 900);
    ASSERT_TRUE(WaitForCount(daemon, "daemon show ", 2)) << daemon.output();
    ::kill(daemon.pid(), SIGTERM);
    std::optional<int> status = daemon.Wait();
    ASSERT_TRUE(status) << daemon.output();
    EXPECT_EQ(*status, 0);
}

// An application asks gnome-session to keep the session from going idle (gnome-session-inhibit,
// as a player does through the same call): no show starts while it holds on, whether it took hold
// before the daemon started or while the daemon waited, and the wait begins again when it lets go.
TEST_F(DaemonWayland, OnGnomeASessionInhibitorKeepsTheShowAwayUntilItIsReleased)
{
    MutterSession mutter(MutterOptions().WithGnomeSession());
    ASSERT_TRUE(mutter.ok()) << mutter.error();
    auto inhibit = [&] {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/gnome-session-inhibit", "--inhibit", "idle", "--app-id", "glimmora-test",
                                     "--reason", "a video plays", "--inhibit-only"},
            mutter.ClientEnv());
    };
    auto release = [&](std::unique_ptr<ChildProcess>& inhibitor) {
        ::kill(inhibitor->pid(), SIGTERM);
        ASSERT_TRUE(inhibitor->Wait());
        inhibitor.reset();
    };
    const std::string wait = "daemon wait org.gnome.Mutter.IdleMonitor 2000\n";

    auto inhibitor = inhibit();
    ASSERT_TRUE(WaitUntil([&] { return mutter.CallSessionManager("IsInhibited", "8") == "(true,)"; }))
        << inhibitor->output() << mutter.GnomeSessionLog();
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "2"}, Env(mutter.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon session-inhibited 1\n")) << daemon.output();
    // Half as long again as the wait, with nobody at the keyboard, and still no show.
    EXPECT_FALSE(daemon.WaitForOutput("daemon idle\n", std::chrono::seconds(3))) << daemon.output();
    EXPECT_EQ(Count(daemon.output(), wait), 0) << daemon.output();
    ASSERT_NO_FATAL_FAILURE(release(inhibitor));
    ASSERT_TRUE(daemon.WaitForOutput("daemon session-inhibited 0\n" + wait)) << daemon.output();
    auto armed = std::chrono::steady_clock::now();
    ASSERT_TRUE(daemon.WaitForOutput("daemon show ")) << daemon.output();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - armed).count(), 1900);
    ASSERT_TRUE(daemon.WaitForOutput("show fullscreen")) << daemon.output();
    ::kill(ShowPid(daemon, 1), SIGTERM);
    ASSERT_TRUE(WaitForCount(daemon, wait, 2)) << daemon.output();

    // Taken while the daemon waits: input holds the idle report off until the daemon has heard.
    inhibitor = inhibit();
    bool heard = false;
    for (int i = 0; i < 60 && !heard; ++i) {
        ASSERT_FALSE(mutter.Call("ResetIdletime").empty());
        heard = daemon.WaitForOutput("daemon inhibited\n", std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(heard) << daemon.output();
    EXPECT_EQ(Count(daemon.output(), "daemon show "), 1) << daemon.output();
    EXPECT_FALSE(WaitForCount(daemon, "daemon idle\n", 2, std::chrono::seconds(3))) << daemon.output();
    ASSERT_NO_FATAL_FAILURE(release(inhibitor));
    ASSERT_TRUE(WaitForCount(daemon, wait, 3)) << daemon.output();
    ASSERT_TRUE(WaitForCount(daemon, "daemon show ", 2)) << daemon.output();
    EXPECT_EQ(Count(daemon.output(), "daemon session-inhibited 1\n"), 2) << daemon.output();
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
}

// A terminal has the focus, and the user has typed into it, when the show starts. With GNOME's
// strict focus-stealing prevention mutter keeps every newcomer below such a window: the same show
// started without a token stays below it and never gets the focus, while the daemon's show, with
// its activation token, takes the focus from it (the window itself reports losing it) and keeps it.
TEST_F(DaemonWayland, OnGnomeTheActivationTokenLiftsTheShowAboveTheFocusedWindow)
{
    MutterSession mutter(MutterOptions().WithWmPreference("focus-new-windows='strict'"));
    ASSERT_TRUE(mutter.ok()) << mutter.error();
    const std::string support = GLIMMORA_TEST_SUPPORT_DIR;
    ChildProcess terminal({std::string(GLIMMORA_BIN_DIR) + "/focus_probe", "XTerm"}, mutter.ClientEnv());
    ASSERT_TRUE(terminal.WaitForOutput("active\n")) << terminal.output() << mutter.Log();
    ChildProcess typist({"/usr/bin/python3", support + "/mutter_keyboard.py"}, mutter.ClientEnv());
    ASSERT_TRUE(typist.WaitForOutput("typed\n")) << typist.output() << mutter.Log();

    {
        ChildProcess tokenless({kGlimmora, "s"}, Env(mutter.ClientEnv()));
        ASSERT_TRUE(tokenless.WaitForOutput("slide 0 picture.bmp\n")) << tokenless.output();
        EXPECT_FALSE(terminal.WaitForOutput("inactive\n", std::chrono::seconds(2))) << terminal.output();
        EXPECT_EQ(tokenless.output().find("end "), std::string::npos) << tokenless.output();
        ::kill(tokenless.pid(), SIGTERM);
        ASSERT_TRUE(tokenless.Wait());
    }

    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, Env(mutter.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon activation-token\ndaemon show ")) << daemon.output();
    ASSERT_TRUE(daemon.WaitForOutput("slide 0 picture.bmp\n")) << daemon.output();
    EXPECT_TRUE(terminal.WaitForOutput("active\ninactive\n")) << terminal.output() << daemon.output();
    // The show still runs: it was given the focus, not shown and then left.
    EXPECT_FALSE(daemon.WaitForOutput("daemon show-", std::chrono::seconds(1))) << daemon.output();
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
}

TEST_F(DaemonWayland, OnGnomeInputKeepsTheShowAwayAndMuttersEndEndsTheDaemon)
{
    MutterSession mutter;
    ASSERT_TRUE(mutter.ok()) << mutter.error();
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "2"}, Env(mutter.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon wait org.gnome.Mutter.IdleMonitor 2000\n")) << daemon.output();
    // Mutter's own way of saying the user is back (what its input devices do).
    ExpectInputKeepsIdleAway(daemon, 2, [&] { return !mutter.Call("ResetIdletime").empty(); });
    ASSERT_TRUE(daemon.WaitForOutput("daemon show ")) << daemon.output();

    mutter.Kill();
    ASSERT_NO_FATAL_FAILURE(ExpectEndsAsLost(daemon));
}

// Mutter's Wayland side offers neither idle protocol; without its bus the daemon has nothing to
// wait for, and says which desktops it knows.
TEST_F(DaemonWayland, ACompositorWithoutAnIdleProtocolIsNamedAndEndsWithStatusOne)
{
    MutterSession mutter;
    ASSERT_TRUE(mutter.ok()) << mutter.error();
    std::vector<std::string> env = mutter.ClientEnv();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, Env(env));
    std::optional<int> status = daemon.Wait();
    ASSERT_TRUE(status) << daemon.output();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(daemon.output(),
              "glimmora: this compositor offers no idle notification; the daemon works on GNOME, KDE Plasma, sway and "
              "other wlroots compositors (ext-idle-notify-v1 or org_kde_kwin_idle), and X11 desktops\n");
}

TEST_F(DaemonWayland, OnKdeExtIdleNotifyStartsTheShowWaitsAgainAfterItAndKWinsEndEndsAll)
{
    KWinSession kwin;
    ASSERT_TRUE(kwin.ok()) << kwin.error();
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, Env(kwin.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon wait ext-idle-notify-v1 1000\n")) << daemon.output() << kwin.Log();
    ASSERT_TRUE(daemon.WaitForOutput("daemon idle\ndaemon activation-token\ndaemon show ")) << daemon.output();
    ASSERT_TRUE(daemon.WaitForOutput("show fullscreen")) << daemon.output();
    const pid_t show = ShowPid(daemon, 1);
    ASSERT_GT(show, 0);
    // Ended without input, the show is followed by a new wait and, after it, a new show.
    ::kill(show, SIGTERM);
    ASSERT_TRUE(WaitForCount(daemon, "daemon wait ext-idle-notify-v1 1000\n", 2)) << daemon.output();
    ASSERT_TRUE(WaitForCount(daemon, "daemon show ", 2)) << daemon.output();

    kwin.Kill();
    ASSERT_NO_FATAL_FAILURE(ExpectEndsAsLost(daemon));
}

// The show starts while another window has the focus: KWin makes it the active window, in the
// layer of active full-screen windows, stacked above that window (KWin's own account, from a
// KWin script).
TEST_F(DaemonWayland, OnKdeTheShowComesUpActiveAboveTheFocusedWindow)
{
    KWinSession kwin;
    ASSERT_TRUE(kwin.ok()) << kwin.error();
    TempDir videos;
    const auto player = StartPlayer(kwin.ClientEnv(), videos, "--stop-screensaver=no");
    ASSERT_TRUE(player);
    // One line per window: pid, layer, place in the stacking order, and whether it is the active one.
    const std::string windows = "var active = workspace.activeClient; var all = workspace.clientList();"
                                "for (var i = 0; i < all.length; ++i) say(all[i].pid + ' ' + all[i].layer + ' ' +"
                                " all[i].stackingOrder + ' ' + (all[i] === active));";
    struct Window {
        int layer = -1;
        int order = -1;
        bool active = false;
    };
    auto windowOf = [&](pid_t pid) {
        Window w;
        std::istringstream lines(kwin.RunScript(windows));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            pid_t p = 0;
            std::string active;
            if (fields >> p >> w.layer >> w.order >> active && p == pid) {
                w.active = active == "true";
                return w;
            }
        }
        return Window{};
    };
    ASSERT_TRUE(WaitUntil([&] { return windowOf(player->pid()).active; }, std::chrono::seconds(20))) << kwin.Log();

    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, Env(kwin.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon activation-token\ndaemon show ")) << daemon.output();
    ASSERT_TRUE(daemon.WaitForOutput("slide 0 picture.bmp\n")) << daemon.output();
    const pid_t show = ShowPid(daemon, 1);
    ASSERT_TRUE(WaitUntil([&] { return windowOf(show).active; })) << kwin.RunScript(windows);
    const Window shown = windowOf(show);
    const Window other = windowOf(player->pid());
    EXPECT_GT(shown.layer, other.layer);
    EXPECT_GT(shown.order, other.order);
    EXPECT_FALSE(other.active);
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
}

TEST_F(DaemonWayland, OnSwayKdesIdleProtocolStartsTheShowKeysKeepItAwayAndSwaysEndEndsAll)
{
    SwaySession sway;
    ASSERT_TRUE(sway.ok()) << sway.error();
    ChildProcess daemon({kGlimmora, "--daemon", "--after", "2"}, Env(sway.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon wait org_kde_kwin_idle 2000\n")) << daemon.output();
    ExpectInputKeepsIdleAway(daemon, 2, [&] { return sway.Keys({"-k", "Shift_L"}); });
    ASSERT_TRUE(daemon.WaitForOutput("show fullscreen")) << daemon.output();
    const pid_t show = ShowPid(daemon, 1);
    ASSERT_GT(show, 0);
    // The compositor crashes: the show and the daemon end, neither spins on.
    sway.Kill();
    ASSERT_NO_FATAL_FAILURE(ExpectEndsAsLost(daemon));
    EXPECT_NE(::kill(show, 0), 0) << "the show is gone";
}

// mpv playing a video holds zwp_idle_inhibitor on its window; sway then reports no idleness, and
// the show waits until the player is gone.
TEST_F(DaemonWayland, OnSwayAPlayingVideoKeepsTheShowAwayUntilThePlayerEnds)
{
    SwaySession sway;
    ASSERT_TRUE(sway.ok()) << sway.error();
    TempDir videos;
    const std::filesystem::path log = videos / "mpv.log";
    const auto player = StartPlayer(sway.ClientEnv(), videos, "--log-file=" + log.string());
    ASSERT_TRUE(player);
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(log).find("Enabling idle inhibitor") != std::string::npos; }))
        << ReadWholeFile(log);

    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, Env(sway.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon wait org_kde_kwin_idle 1000\n")) << daemon.output();
    // Three times the wait with nobody at the keyboard, and still no show.
    EXPECT_FALSE(daemon.WaitForOutput("daemon idle\n", std::chrono::seconds(3))) << daemon.output();

    ::kill(player->pid(), SIGTERM);
    ASSERT_TRUE(player->Wait());
    ASSERT_TRUE(daemon.WaitForOutput("daemon idle\n")) << daemon.output();
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
}

// The show starts while another window has the focus: with the daemon's activation token it comes
// up focused, above that window.
TEST_F(DaemonWayland, OnSwayTheShowComesUpFocusedOverTheFocusedWindow)
{
    SwaySession sway;
    ASSERT_TRUE(sway.ok()) << sway.error();
    TempDir videos;
    // A window that has the focus and does not hold the desktop awake.
    const auto player = StartPlayer(sway.ClientEnv(), videos, "--stop-screensaver=no");
    ASSERT_TRUE(player);
    auto focusedPid = [&] {
        std::string tree = sway.Query("get_tree");
        // The focused leaf is the one marked "focused": true; its pid follows in the same node.
        std::size_t at = tree.find("\"focused\": true");
        if (at == std::string::npos) return std::string();
        std::size_t pid = tree.find("\"pid\": ", at);
        if (pid == std::string::npos) return std::string();
        pid += 7;
        return tree.substr(pid, tree.find_first_of(",\n}", pid) - pid);
    };
    ASSERT_TRUE(WaitUntil([&] { return focusedPid() == std::to_string(player->pid()); }, std::chrono::seconds(20)))
        << sway.Query("get_tree");

    ChildProcess daemon({kGlimmora, "--daemon", "--after", "1"}, Env(sway.ClientEnv()));
    ASSERT_TRUE(daemon.WaitForOutput("daemon activation-token\ndaemon show ")) << daemon.output();
    ASSERT_TRUE(daemon.WaitForOutput("slide 0 picture.bmp\n")) << daemon.output();
    const pid_t show = ShowPid(daemon, 1);
    EXPECT_TRUE(WaitUntil([&] { return focusedPid() == std::to_string(show); })) << sway.Query("get_tree");
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
}

}  // namespace
