#pragma once
// The decisions of glimmora --daemon, apart from any desktop or process: when to arm the idle
// source, start the show, stop it and leave. At most one show runs at a time, whatever the order
// in which the desktop and the show report.

class IdleDaemonCore {
public:
    enum class Action {
        None,
        Arm,        // wait for the next idle period
        Disarm,     // stop waiting: an inhibitor holds the desktop awake
        StartShow,  // run the full-screen show as a child
        StopShow,   // ask the running show to end (its end arrives as OnShowEnded)
        Quit,       // leave with Status()
    };

    // The daemon is up and has its idle source.
    Action Start();
    // The desktop reports the user idle.
    Action OnIdle();
    // The show could not be started, ended, or crashed.
    Action OnShowEnded();
    // An application holds the desktop awake (true) or lets go (false). While it holds, no show
    // starts; a running show is left alone.
    Action OnInhibited(bool inhibited);
    // SIGTERM and friends: the show and the daemon end, status 0.
    Action OnSignal() { return End(0); }
    // The desktop went away: the show and the daemon end, status 1.
    Action OnDesktopLost() { return End(1); }

    // Waiting for the desktop's idle report (not held by an inhibitor).
    bool Armed() const { return m_state == State::Waiting && !m_inhibited; }
    bool ShowRunning() const { return m_state == State::Showing || m_state == State::Stopping; }
    int Status() const { return m_status; }

private:
    enum class State { Idle, Waiting, Showing, Stopping, Done };
    Action End(int status);
    State m_state = State::Idle;
    bool m_inhibited = false;
    int m_status = 0;
};
