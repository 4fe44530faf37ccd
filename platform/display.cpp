/*
 * Picks a display server by connecting to each candidate and closing the connection again. Wayland
 * is tried first and X11 only if that fails, each only when its environment variable is non-empty.
 * If neither answers, the result carries a one-line explanation instead.
 */
#include "display.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>

namespace platform {
namespace {

// Unset and empty variables look the same to callers; a null pointer must not reach std::string.
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool WaylandAnswers()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    // The socket accepted us; a round trip proves a compositor is behind it.
    const bool alive = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return alive;
}

}  // namespace

bool X11DisplayAnswers()
{
    if (Variable("DISPLAY").empty()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

DisplayChoice ChooseDisplayServer()
{
    const std::string wayland = Variable("WAYLAND_DISPLAY");
    const std::string x11 = Variable("DISPLAY");
    if (!wayland.empty() && WaylandAnswers()) return {DisplayServer::Wayland, {}};
    if (!x11.empty() && X11DisplayAnswers()) return {DisplayServer::X11, {}};
    std::string problem;
    if (wayland.empty() && x11.empty()) {
        problem = "no display: neither WAYLAND_DISPLAY nor DISPLAY is set";
    } else {
        // Each part brings its own leading space, so with both set it reads "no display answers:
        // no Wayland compositor at WAYLAND_DISPLAY=wayland-0, no X server at DISPLAY=:0".
        problem = "no display answers:";
        if (!wayland.empty()) problem += " no Wayland compositor at WAYLAND_DISPLAY=" + wayland;
        if (!wayland.empty() && !x11.empty()) problem += ",";
        if (!x11.empty()) problem += " no X server at DISPLAY=" + x11;
    }
    return {DisplayServer::Missing, problem};
}

}  // namespace platform
