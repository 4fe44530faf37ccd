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

namespace platform {

HostWindowWatch::~HostWindowWatch()
{
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

bool HostWindowWatch::Start(unsigned long windowId)
{
    if (windowId == 0 || m_display) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    m_display = display;
    m_window = windowId;
    g_failed = false;
    XErrorHandler previous = XSetErrorHandler(RecordError);
    // Select first, then look: a window destroyed in between shows up either as an error here or
    // as a DestroyNotify later, never as nothing.
    XSelectInput(display, static_cast<Window>(windowId), StructureNotifyMask);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(display, static_cast<Window>(windowId), &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (ok == 0 || g_failed) return false;
    m_width = attributes.width;
    m_height = attributes.height;
    return true;
}

int HostWindowWatch::Fd() const
{
    return m_display ? ConnectionNumber(static_cast<Display*>(m_display)) : -1;
}

bool HostWindowWatch::Poll()
{
    auto* display = static_cast<Display*>(m_display);
    if (!display) return m_destroyed;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == static_cast<Window>(m_window)) {
            m_destroyed = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == static_cast<Window>(m_window)) {
            m_width = event.xconfigure.width;
            m_height = event.xconfigure.height;
        }
    }
    return m_destroyed;
}

}  // namespace platform
