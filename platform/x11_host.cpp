#include "x11_host.h"

#include <X11/Xlib.h>

namespace platform {
namespace {

bool g_failed = false;

int RecordError(Display*, XErrorEvent*)
{
    g_failed = true;
    return 0;
}

}  // namespace

bool HostWindowExists(unsigned long windowId)
{
    if (windowId == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    g_failed = false;
    XErrorHandler previous = XSetErrorHandler(RecordError);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(display, static_cast<Window>(windowId), &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return ok != 0 && !g_failed;
}

}  // namespace platform
