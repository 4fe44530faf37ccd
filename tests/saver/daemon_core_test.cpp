// The daemon's decisions as a table of event sequences: what it does at each step.
#include "saver/daemon_core.h"
#include "saver/daemon_lock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

using Action = IdleDaemonCore::Action;
// Inhibit and Release are the two values of one call, OnInhibited; as events of their own they let
// a sequence be written as plain data.
enum class Ev { Start, Idle, Ended, Signal, Lost, Inhibit, Release };

struct Step {
    Ev event;
    Action action;
};

// The status is compared after the last step of each case, so a case that does not quit expects 0.
struct Case {
    const char* name;
    std::vector<Step> steps;
    int status;  // when the last step quits
};

// Every enumerator returns from the switch, and with no default a compiler can warn about an event
// that is added but not handled.
Action Apply(IdleDaemonCore& core, Ev event)
{
    switch (event) {
    case Ev::Start: return core.Start();
    case Ev::Idle: return core.OnIdle();
    case Ev::Ended: return core.OnShowEnded();
    case Ev::Signal: return core.OnSignal();
    case Ev::Lost: return core.OnDesktopLost();
    case Ev::Inhibit: return core.OnInhibited(true);
    case Ev::Release: return core.OnInhibited(false);
    }
    return Action::None;
}

// The core is driven by events alone, with no process, timer or desktop, and judged by the action
// it returns. While a show runs, quitting takes two steps: StopShow first, then Quit once the show
// has ended.
TEST(IdleDaemonCore, RunsOneShowAtATimeAndArmsAgainWhenItEnds)
{
    // Inhibition is a state, not a count: after Inhibit, Inhibit, a single Release already gives
    // Arm, and a second Release gives None. The first reason to quit also fixes the status: Lost,
    // Signal, Ended ends with 1, although a signal alone gives 0.
    const Case cases[] = {
        {"IdleStartsTheShowItsEndArmsAgain",
         {{Ev::Start, Action::Arm}, {Ev::Idle, Action::StartShow}, {Ev::Ended, Action::Arm},
          {Ev::Idle, Action::StartShow}}, 0},
        {"AnIdleReportDuringTheShowStartsNoSecondShow",
         {{Ev::Start, Action::Arm}, {Ev::Idle, Action::StartShow}, {Ev::Idle, Action::None},
          {Ev::Ended, Action::Arm}}, 0},
        {"ASecondEndReportArmsNothingMore",
         {{Ev::Start, Action::Arm}, {Ev::Idle, Action::StartShow}, {Ev::Ended, Action::Arm},
          {Ev::Ended, Action::None}}, 0},
        {"ASignalWhileWaitingQuitsAtOnce", {{Ev::Start, Action::Arm}, {Ev::Signal, Action::Quit}}, 0},
        {"ASignalDuringTheShowStopsItAndQuitsWhenItIsGone",
         {{Ev::Start, Action::Arm}, {Ev::Idle, Action::StartShow}, {Ev::Signal, Action::StopShow},
          {Ev::Idle, Action::None}, {Ev::Signal, Action::None}, {Ev::Ended, Action::Quit}}, 0},
        {"TheDesktopLostWhileWaitingQuitsWithStatusOne", {{Ev::Start, Action::Arm}, {Ev::Lost, Action::Quit}}, 1},
        {"TheDesktopLostDuringTheShowStopsItFirst",
         {{Ev::Start, Action::Arm}, {Ev::Idle, Action::StartShow}, {Ev::Lost, Action::StopShow},
          {Ev::Signal, Action::None}, {Ev::Ended, Action::Quit}}, 1},
        {"AnInhibitorStopsTheWaitAndItsReleaseArmsAgain",
         {{Ev::Start, Action::Arm}, {Ev::Inhibit, Action::Disarm}, {Ev::Idle, Action::None},
          {Ev::Inhibit, Action::None}, {Ev::Release, Action::Arm}, {Ev::Release, Action::None},
          {Ev::Idle, Action::StartShow}}, 0},
        {"AnInhibitorLeavesTheRunningShowAloneAndHoldsTheNextWait",
         {{Ev::Start, Action::Arm}, {Ev::Idle, Action::StartShow}, {Ev::Inhibit, Action::None},
          {Ev::Ended, Action::None}, {Ev::Idle, Action::None}, {Ev::Release, Action::Arm}}, 0},
        {"AnInhibitorBeforeTheStartHoldsTheFirstWait",
         {{Ev::Inhibit, Action::None}, {Ev::Start, Action::None}, {Ev::Release, Action::Arm}}, 0},
        {"ASignalWhileInhibitedQuits",
         {{Ev::Start, Action::Arm}, {Ev::Inhibit, Action::Disarm}, {Ev::Signal, Action::Quit}}, 0},
        {"NothingAfterQuitting",
         {{Ev::Start, Action::Arm}, {Ev::Signal, Action::Quit}, {Ev::Idle, Action::None},
          {Ev::Lost, Action::None}, {Ev::Start, Action::None}}, 0},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh core, since after Quit even Start gives None.
        IdleDaemonCore core;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(Apply(core, c.steps[i].event), c.steps[i].action) << c.name << " step " << i;
        EXPECT_EQ(core.Status(), c.status) << c.name;
    }
}

// One daemon per desktop session: the lock is the display's, and its holder can be named.
TEST(DaemonLock, OneHolderPerDisplayAndItsPidIsKnown)
{
    // A runtime directory of its own keeps the test apart from a daemon running in the user's
    // session.
    TempDir runtime;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    // WAYLAND_DISPLAY takes precedence over DISPLAY, so it must be unset for the X11 name to be
    // used.
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv x11("DISPLAY", ":7.0");
    // The screen number is dropped: ":7.0" becomes ":7", so all screens of a display share one
    // lock.
    EXPECT_EQ(daemon_lock::LockPath(), runtime / "glimmora-daemon-x11-:7.lock");
    EXPECT_EQ(daemon_lock::RunningDaemon(), 0);

    // A child holds the lock until told to go; this process (as a second daemon would) cannot take it.
    int toChild[2], fromChild[2];
    // The child reports through fromChild and waits on toChild. Each side closes the ends it does
    // not use; if the child kept its copy of toChild's write end, its read would never see the end
    // of the pipe.
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        daemon_lock::InstanceLock lock;
        pid_t holder = 0;
        // The result goes to the parent as one byte, because an assertion failing in the child
        // would not reach the parent's test result.
        char ok = lock.Acquire(holder) == daemon_lock::InstanceLock::Result::Held ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write(fromChild[1], &ok, 1);
        char go;
        // No byte is ever sent: the read returns when the parent closes its end. The child then
        // leaves through _exit, which skips the destructor of lock, so the end of the process is
        // what frees it.
        [[maybe_unused]] auto r = ::read(toChild[0], &go, 1);
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char ok = 0;
    // Waiting for this byte makes sure that the child has tried for the lock before the parent
    // does. If the child dies first, the read returns 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(fromChild[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    {
        daemon_lock::InstanceLock second;
        pid_t holder = 0;
        EXPECT_EQ(second.Acquire(holder), daemon_lock::InstanceLock::Result::Taken);
        // A refused Acquire fills in the pid of the process that has the lock.
        EXPECT_EQ(holder, child);
        EXPECT_EQ(daemon_lock::RunningDaemon(), child);
        // Another display is another session.
        ScopedEnv other("DISPLAY", ":8");
        daemon_lock::InstanceLock third;
        // The same process succeeds here while the child still holds :7, so the refusal above came
        // from the display.
        EXPECT_EQ(third.Acquire(holder), daemon_lock::InstanceLock::Result::Held);
    }
    {
        // A Wayland session is named by its socket, whatever DISPLAY its XWayland has.
        ScopedEnv w("WAYLAND_DISPLAY", "wayland-1");
        EXPECT_EQ(daemon_lock::LockPath(), runtime / "glimmora-daemon-wayland-wayland-1.lock");
        // The child still holds the X11 lock, but the lookup now follows the Wayland name, which
        // nobody holds.
        EXPECT_EQ(daemon_lock::RunningDaemon(), 0);
    }
    // The lock goes with its process, however it ends.
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::waitpid(child, nullptr, 0);
    // This check relies on the waitpid before it; without that the child might still be alive and
    // holding the lock.
    EXPECT_EQ(daemon_lock::RunningDaemon(), 0);
    daemon_lock::InstanceLock again;
    pid_t holder = 0;
    EXPECT_EQ(again.Acquire(holder), daemon_lock::InstanceLock::Result::Held);
}

}  // namespace
