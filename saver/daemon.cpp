/*
 * Waits for the desktop to be idle and runs the show as a child process. RunDaemon checks that
 * there is a desktop, takes the instance lock, opens the idle source and hands it to a Daemon
 * inside a Qt event loop. Idle reports, inhibitors, the child's end and signals are passed to
 * IdleDaemonCore, and Daemon::Do carries out the Action that comes back, which may arm the source
 * again, start or stop the show, or quit.
 */
#include "daemon.h"

#include "platform/idle/activation.h"
#include "platform/idle/idle_source.h"
#include "platform/idle/screensaver_service.h"
#include "platform/idle/session_inhibitors.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "saver/daemon_core.h"
#include "saver/daemon_lock.h"
#include "saver/end_signals.h"
#include "saver/settings/settings.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Action = IdleDaemonCore::Action;
using namespace std::chrono_literals;

// A show asked to end that is still there after this is killed.
constexpr auto kStopGrace = 5s;

// Holds the process, timer and watchers, while m_core decides what happens next; a new event
// belongs in the core, with its answer passed to Do. The settings watcher is the exception: it
// arms again without asking, because the core is already in its armed state.
class Daemon {
public:
    Daemon(platform::idle::IdleSource& source, std::chrono::milliseconds fixedWait, std::string program)
        : m_source(source), m_fixedWait(fixedWait), m_program(std::move(program))
    {
        m_source.SetListener([this](platform::idle::IdleEvent event) {
            if (event == platform::idle::IdleEvent::Idle) {
                platform::Trace("daemon idle");
                // An inhibitor taken a moment ago may not have been announced yet: the desktop's
                // report and gnome-session's announcement come from different programs.
                if (m_sessionInhibitors && m_sessionInhibitors->AskNow()) return;
                Do(m_core.OnIdle());
            } else {
                platform::Trace("daemon end lost");
                Do(m_core.OnDesktopLost());
            }
        });
        m_show.setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(&m_show, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
            // A timer left running after a requested stop could kill a later show.
            m_killTimer.stop();
            platform::Trace(status == QProcess::CrashExit ? "daemon show-crashed"
                                                          : "daemon show-ended " + std::to_string(code));
            Do(m_core.OnShowEnded());
        });
        QObject::connect(&m_show, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            // After a failed start QProcess sends no finished signal, so the end is reported here.
            // A crash is followed by finished, and reporting it here too would end the show twice
            // for the core.
            if (error != QProcess::FailedToStart) return;
            std::fprintf(stderr, "glimmora: cannot start the show %s\n", m_program.c_str());
            Do(m_core.OnShowEnded());
        });
        WatchSettings();
        m_killTimer.setSingleShot(true);
        QObject::connect(&m_killTimer, &QTimer::timeout, [this] { m_show.kill(); });
    }

    void Start()
    {
        // Applications keep the show away through gnome-session's inhibitors (GNOME) or through
        // whoever serves org.freedesktop.ScreenSaver, which is us where the desktop does not.
        m_sessionInhibitors = platform::idle::WatchSessionInhibitors([this](bool) { UpdateInhibited(); });
        if (m_source.Name() != "org.gnome.Mutter.IdleMonitor")
            m_screenSaver = platform::idle::ServeScreenSaver([this](bool) { UpdateInhibited(); });
        // Comes before m_core.Start, so that inhibitors already held are known to the core when it
        // picks its first action.
        UpdateInhibited();
        Do(m_core.Start());
    }
    void EndBySignal()
    {
        platform::Trace("daemon end signal");
        Do(m_core.OnSignal());
    }

private:
    void UpdateInhibited()
    {
        // Worked out from both services, either of which may be null, because a callback's bool
        // speaks for one of them: if one lets go while the other still holds, held stays true.
        const bool held = (m_sessionInhibitors && m_sessionInhibitors->Inhibited()) ||
                          (m_screenSaver && m_screenSaver->Inhibited());
        Do(m_core.OnInhibited(held));
    }

    // Tavindo's new minutes take effect on the wait under way: the settings file's folder is
    // watched (the file is replaced whole on every save), which costs no wake-up while nothing changes.
    void WatchSettings()
    {
        if (m_fixedWait.count() > 0) return;
        std::filesystem::path file = platform::registry::FileForKey(kSettingsKey);
        // addPath fails when the folder does not exist; new minutes are then noticed at the next
        // arming.
        if (!m_settingsWatcher.addPath(QString::fromStdString(file.parent_path().string()))) return;
        QObject::connect(&m_settingsWatcher, &QFileSystemWatcher::directoryChanged, [this] {
            // Other changes in the folder also land here, so the wait is restarted only if its
            // length differs, as from 10 minutes to 5. Outside a wait there is nothing to do,
            // since the next arming reads the setting anyway.
            if (m_core.Armed() && Wait() != m_armedWait) Do(Action::Arm);
        });
    }

    void StartShow()
    {
        // The show must come up above the window that has the focus: on Wayland it is let in with
        // an activation token of the compositor's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A token the daemon itself was started with would otherwise be inherited by the show
        // whenever no new one is granted.
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        std::string token = platform::idle::RequestActivationToken();
        if (!token.empty()) {
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromStdString(token));
            platform::Trace("daemon activation-token");
        }
        m_show.setProcessEnvironment(environment);
        // "s" is the letter that ParseCommandLine reads as the full-screen show.
        m_show.start(QString::fromStdString(m_program), {QStringLiteral("s")});
    }

    std::chrono::milliseconds Wait() const
    {
        // A fixed wait of 0 means that no --after was given; 90 seconds give 90000 ms, 10 stored
        // minutes 600000 ms.
        return m_fixedWait.count() > 0 ? m_fixedWait : std::chrono::minutes(ReadIdleMinutesSetting());
    }

    // May call itself: when the source refuses to arm, the loss is reported to the core and its
    // answer is carried out within the same call.
    void Do(Action action)
    {
        switch (action) {
        case Action::None:
            break;
        case Action::Arm: {
            // The stored minutes are read at every arming: a change in Tavindo counts from the next wait.
            std::chrono::milliseconds wait = Wait();
            m_armedWait = wait;
            if (!m_source.Arm(wait)) {
                // Gone, or refusing: either way there is nothing more to wait for.
                platform::Trace("daemon end lost");
                std::fprintf(stderr, "glimmora: the desktop no longer answers (%s)\n", m_source.Name().c_str());
                Do(m_core.OnDesktopLost());
                break;
            }
            platform::Trace("daemon wait " + m_source.Name() + " " + std::to_string(wait.count()));
            break;
        }
        case Action::Disarm:
            m_source.Disarm();
            platform::Trace("daemon inhibited");
            break;
        case Action::StartShow:
            m_source.Disarm();
            StartShow();
            if (m_show.state() != QProcess::NotRunning)
                platform::Trace("daemon show " + std::to_string(m_show.processId()));
            break;
        case Action::StopShow:
            m_source.Disarm();
            // terminate asks with SIGTERM and returns at once. The timer kills a show that is
            // still there after 5 seconds; the finished handler stops it if the show ends sooner.
            m_show.terminate();
            m_killTimer.start(kStopGrace);
            break;
        case Action::Quit:
            QCoreApplication::exit(m_core.Status());
            break;
        }
    }

    platform::idle::IdleSource& m_source;
    std::chrono::milliseconds m_fixedWait;
    std::string m_program;
    IdleDaemonCore m_core;
    QProcess m_show;
    QTimer m_killTimer;
    std::unique_ptr<platform::idle::ScreenSaverService> m_screenSaver;
    std::unique_ptr<platform::idle::SessionInhibitors> m_sessionInhibitors;
    QFileSystemWatcher m_settingsWatcher;
    std::chrono::milliseconds m_armedWait{0};
};

}  // namespace

int RunDaemon(int argc, char** argv, const std::string& show, int afterSeconds, int signalFd)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    // An empty variable counts as unset, and one of the two is enough.
    if ((!wayland || !*wayland) && (!x11 || !*x11)) {
        std::fprintf(stderr, "glimmora: no desktop to watch: neither WAYLAND_DISPLAY nor DISPLAY is set\n");
        return 1;
    }
    daemon_lock::InstanceLock lock;
    pid_t holder = 0;
    switch (lock.Acquire(holder)) {
    case daemon_lock::InstanceLock::Result::Held:
        break;
    case daemon_lock::InstanceLock::Result::Taken:
        if (holder > 0)
            std::fprintf(stderr, "glimmora: the daemon already runs on this desktop (pid %d)\n", static_cast<int>(holder));
        else
            std::fprintf(stderr, "glimmora: the daemon already runs on this desktop\n");
        // Status 0, unlike the failures around it: the desktop already has its daemon.
        return 0;
    case daemon_lock::InstanceLock::Result::Failed:
        std::fprintf(stderr, "glimmora: cannot make the daemon's lock file %s: %s\n",
                     daemon_lock::LockPath().c_str(), std::strerror(errno));
        return 1;
    }

    QCoreApplication app(argc, argv);
    platform::idle::OpenResult opened = platform::idle::OpenIdleSource();
    if (!opened.source) {
        std::fprintf(stderr, "glimmora: %s\n", opened.error.c_str());
        return 1;
    }
    // Declared after app and opened, so it is destroyed before them, while the source it refers to
    // still exists.
    Daemon daemon(*opened.source, std::chrono::seconds(afterSeconds), show);
    if (signalFd >= 0) {
        auto* notifier = new QSocketNotifier(signalFd, QSocketNotifier::Read, &app);
        // The signal comes in as a readable descriptor, so EndBySignal runs from the event loop
        // and not inside a signal handler, where its QProcess and trace calls would not be
        // allowed.
        QObject::connect(notifier, &QSocketNotifier::activated, [&daemon, signalFd] {
            if (end_signals::Drain(signalFd)) daemon.EndBySignal();
        });
    }
    daemon.Start();
    return QCoreApplication::exec();
}
