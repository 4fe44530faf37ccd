#pragma once
// Where the daemon learns that the user has left the desktop. Each desktop tells it its own way:
// ext-idle-notify-v1 (KDE Plasma, newer wlroots compositors), org_kde_kwin_idle (sway 1.7),
// GNOME's org.gnome.Mutter.IdleMonitor over D-Bus, and on X11 the XSync IDLETIME counter. Every
// source waits for the desktop's own notification: none of them looks at a clock while waiting.
//
// Idle inhibitors are the desktop's business where it has them (a Wayland client holding
// zwp_idle_inhibitor, GNOME's session inhibitors): a source whose desktop honours them simply
// reports nothing while one is held.
//
// All calls happen on the thread that runs the Qt event loop; a source reports through its
// listener from that loop.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform::idle {

enum class IdleEvent {
    Idle,  // the user has been idle for the armed time, counted from the later of arming and the last input
    Lost,  // the desktop went away (the display connection or the bus closed); nothing more comes
};

class IdleSource {
public:
    using Listener = std::function<void(IdleEvent)>;
    virtual ~IdleSource() = default;

    // The protocol's name, for the trace and messages ("ext-idle-notify-v1", "xsync", ...).
    virtual std::string Name() const = 0;

    // Reports one Idle once the user has been idle for `timeout` from now or from the last input,
    // whichever is later; replaces any earlier arming. False when the desktop refused.
    virtual bool Arm(std::chrono::milliseconds timeout) = 0;

    // No Idle is reported until the next Arm.
    virtual void Disarm() = 0;

    void SetListener(Listener listener) { m_listener = std::move(listener); }

protected:
    void Report(IdleEvent event)
    {
        if (m_listener) m_listener(event);
    }

private:
    Listener m_listener;
};

// What OpenIdleSource found.
struct OpenResult {
    std::unique_ptr<IdleSource> source;
    std::string error;  // when there is no source: one line for the user
};

// The source of the desktop this process runs in: a Wayland session (WAYLAND_DISPLAY) asks the
// compositor for ext-idle-notify-v1, then org_kde_kwin_idle, then GNOME's idle monitor on the
// session bus; an X11 session (DISPLAY alone) uses GNOME's idle monitor when the bus offers it and
// the XSync IDLETIME counter otherwise. Needs a QCoreApplication.
OpenResult OpenIdleSource();

// The desktops the daemon knows, for the message of a desktop it does not.
extern const char* const kSupportedDesktops;

}  // namespace platform::idle
