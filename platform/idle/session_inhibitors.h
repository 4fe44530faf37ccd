#pragma once
// GNOME's session inhibitors: applications ask gnome-session (org.gnome.SessionManager.Inhibit)
// to keep the session from going idle while a video plays or a call runs; `gnome-session-inhibit`
// does it for any command. gnome-session announces every change of the inhibited actions as a
// property change, so the watch costs nothing while nothing changes.

#include <functional>
#include <memory>

namespace platform::idle {

class SessionInhibitors {
public:
    virtual ~SessionInhibitors() = default;
    // Whether an idle inhibitor was held at the last change announced.
    virtual bool Inhibited() const = 0;
    // Asks gnome-session now (an announcement may still be on its way when the desktop reports
    // idleness) and takes its answer as the state; false when it does not answer.
    virtual bool AskNow() = 0;
};

// Watches org.gnome.SessionManager on the session bus, also when it appears or leaves later (no
// session manager: nothing inhibits). `changed` is called with the new state whenever it changes.
// Null when there is no session bus. Needs a QCoreApplication.
std::unique_ptr<SessionInhibitors> WatchSessionInhibitors(std::function<void(bool)> changed);

}  // namespace platform::idle
