/*
 * Chooses the idle source from two environment variables, trying candidates in a fixed order: one
 * that returns null hands over to the next, and the error is filled in only when a branch has run
 * out of them. WAYLAND_DISPLAY is tested first, so with both variables set the XSync counter is
 * not tried.
 */
#include "platform/idle/sources.h"

#include <cstdlib>

namespace platform::idle {

const char* const kSupportedDesktops =
    "GNOME, KDE Plasma, sway and other wlroots compositors (ext-idle-notify-v1 or org_kde_kwin_idle), "
    "and X11 desktops";

namespace {

// A variable set to an empty string counts as unset. A true result also means getenv gave a
// non-null pointer, which the error texts rely on when they build a std::string from it.
bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

OpenResult OpenIdleSource()
{
    OpenResult result;
    if (Set("WAYLAND_DISPLAY")) {
        // An X server beside a Wayland compositor (XWayland) sees only its own clients' input: its
        // counter says nothing about the user.
        bool noProtocol = false;
        result.source = OpenWaylandIdle(noProtocol);
        if (!result.source) result.source = OpenMutterIdle();
        if (!result.source)
            result.error = noProtocol ? std::string("this compositor offers no idle notification; the daemon works on ") +
                                            kSupportedDesktops
                                      : "cannot connect to the Wayland display " + std::string(std::getenv("WAYLAND_DISPLAY"));
        return result;
    }
    if (Set("DISPLAY")) {
        result.source = OpenMutterIdle();
        if (!result.source) result.source = OpenX11SyncIdle();
        if (!result.source)
            result.error = "cannot use the X display " + std::string(std::getenv("DISPLAY")) +
                           " (no connection, or no IDLETIME counter)";
        return result;
    }
    result.error = "no desktop to watch: neither WAYLAND_DISPLAY nor DISPLAY is set";
    return result;
}

}  // namespace platform::idle
