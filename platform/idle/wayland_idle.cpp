// Wayland: the compositor's idle notification on the first seat, ext-idle-notify-v1 where it is
// offered, else KDE's older org_kde_kwin_idle (sway 1.7). Both start counting when the notification
// object is made and honour idle inhibitors themselves, so arming is making a new object.
#include "platform/idle/sources.h"

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace platform::idle {
namespace {

// Turns the compositor's idle events into reports of an IdleSource, driven by Qt's event loop.
// OpenWaylandIdle connects and makes one round trip, in which OnGlobal gathers the seat and the
// idle managers into a Globals; a WaylandIdle then owns the connection and these objects. Arm
// requests a notification, and its event comes back through OnReadable, whose dispatch calls a
// listener that sets m_idled. One arming gives at most one Idle report, and a lost connection is
// final.
struct Globals {
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
};

// Keeps the first global of each kind and ignores later ones. Binding at version 1 works with
// whatever version the compositor offers.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* g = static_cast<Globals*>(data);
    if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!g->notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
        g->notifier = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (!g->kdeIdle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
        g->kdeIdle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}

// Empty but needed: libwayland aborts on an event whose listener entry is null.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

class WaylandIdle final : public IdleSource {
public:
    WaylandIdle(wl_display* display, wl_registry* registry, Globals globals)
        : m_display(display), m_registry(registry), m_globals(globals),
          m_socket(wl_display_get_fd(display), QSocketNotifier::Read)
    {
        QObject::connect(&m_socket, &QSocketNotifier::activated, [this] { OnReadable(); });
    }
    ~WaylandIdle() override
    {
        // The notification goes before the manager and seat it came from, and the connection last,
        // since destroying the other objects still uses it.
        Disarm();
        if (m_globals.notifier) ext_idle_notifier_v1_destroy(m_globals.notifier);
        if (m_globals.kdeIdle) org_kde_kwin_idle_destroy(m_globals.kdeIdle);
        if (m_globals.seat) wl_seat_destroy(m_globals.seat);
        wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }

    std::string Name() const override { return m_globals.notifier ? "ext-idle-notify-v1" : "org_kde_kwin_idle"; }

    bool Arm(std::chrono::milliseconds timeout) override
    {
        if (m_lost) return false;
        Disarm();
        // Both protocols take unsigned 32-bit milliseconds: five minutes is 300000, and a timeout
        // above 4294967295 (about 49 days) would wrap.
        const auto ms = static_cast<std::uint32_t>(timeout.count());
        if (m_globals.notifier) {
            m_notification = ext_idle_notifier_v1_get_idle_notification(m_globals.notifier, ms, m_globals.seat);
            ext_idle_notification_v1_add_listener(m_notification, &kNotificationListener, this);
        } else {
            m_kdeTimeout = org_kde_kwin_idle_get_idle_timeout(m_globals.kdeIdle, m_globals.seat, ms);
            org_kde_kwin_idle_timeout_add_listener(m_kdeTimeout, &kKdeTimeoutListener, this);
        }
        // Requests wait in libwayland's buffer until flushed; without this the compositor might
        // not start counting.
        return Flush();
    }

    void Disarm() override
    {
        if (m_notification) ext_idle_notification_v1_destroy(m_notification);
        if (m_kdeTimeout) org_kde_kwin_idle_timeout_release(m_kdeTimeout);
        // Cleared so that a second Disarm, or the one in the destructor, does not destroy the same
        // object twice.
        m_notification = nullptr;
        m_kdeTimeout = nullptr;
        if (!m_lost) Flush();
    }

private:
    static void OnIdled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdle*>(data)->Idled(); }
    static void OnResumed(void*, ext_idle_notification_v1*) {}
    static void OnKdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdle*>(data)->Idled(); }
    static void OnKdeResumed(void*, org_kde_kwin_idle_timeout*) {}
    static constexpr ext_idle_notification_v1_listener kNotificationListener = {OnIdled, OnResumed};
    static constexpr org_kde_kwin_idle_timeout_listener kKdeTimeoutListener = {OnKdeIdle, OnKdeResumed};

    // Runs inside wl_display_dispatch, so it only leaves a mark; OnReadable disarms and reports
    // once the dispatch has returned.
    void Idled() { m_idled = true; }

    bool Flush()
    {
        // EAGAIN means the socket is full for now: the rest stays buffered for a later flush, and
        // the connection still counts as alive.
        if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
            Lose();
            return false;
        }
        return true;
    }

    void OnReadable()
    {
        // The socket is readable: this read does not block. -1 is a closed connection or a
        // protocol error, after which the compositor says nothing more.
        if (wl_display_dispatch(m_display) < 0) {
            // Comes before the report, so that an Arm made in answer to it already returns false.
            Lose();
            Report(IdleEvent::Lost);
            return;
        }
        if (m_idled) {
            m_idled = false;
            // Disarming after the report would destroy a notification that the receiver had just
            // armed anew.
            Disarm();
            Report(IdleEvent::Idle);
        }
    }

    void Lose()
    {
        m_lost = true;
        // A closed socket stays readable, so an enabled notifier would fire without end.
        m_socket.setEnabled(false);
    }

    wl_display* m_display;
    wl_registry* m_registry;
    // The seat is set and exactly one of the two managers is; Arm relies on this when it takes the
    // KDE branch without a check.
    Globals m_globals;
    QSocketNotifier m_socket;
    ext_idle_notification_v1* m_notification = nullptr;
    org_kde_kwin_idle_timeout* m_kdeTimeout = nullptr;
    bool m_idled = false;
    bool m_lost = false;
};

}  // namespace

std::unique_ptr<IdleSource> OpenWaylandIdle(bool& noProtocol)
{
    noProtocol = false;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    if (wl_display_roundtrip(display) < 0 || !globals.seat || (!globals.notifier && !globals.kdeIdle)) {
        // A missing seat or missing idle protocols leave the error at 0, giving true; a broken
        // connection sets an error, giving false. A failed connect above also leaves false.
        noProtocol = wl_display_get_error(display) == 0;
        // No WaylandIdle owns these yet, so they are released by hand in its destructor's order.
        if (globals.notifier) ext_idle_notifier_v1_destroy(globals.notifier);
        if (globals.kdeIdle) org_kde_kwin_idle_destroy(globals.kdeIdle);
        if (globals.seat) wl_seat_destroy(globals.seat);
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return nullptr;
    }
    // Only one protocol is used: the newer one when both are there.
    if (globals.notifier && globals.kdeIdle) {
        org_kde_kwin_idle_destroy(globals.kdeIdle);
        globals.kdeIdle = nullptr;
    }
    return std::make_unique<WaylandIdle>(display, registry, globals);
}

}  // namespace platform::idle
