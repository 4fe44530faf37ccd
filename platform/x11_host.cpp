#include "x11_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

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

void SetSkipTaskbar(unsigned long window)
{
    if (window == 0) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    g_failed = false;
    XErrorHandler previous = XSetErrorHandler(RecordError);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    std::vector<Atom> atoms;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) ==
            Success && data && format == 32) {
        auto* old = reinterpret_cast<Atom*>(data);
        atoms.assign(old, old + items);
    }
    if (data) XFree(data);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        Atom atom = XInternAtom(display, name, False);
        bool present = false;
        for (Atom a : atoms) present = present || a == atom;
        if (!present) atoms.push_back(atom);
    }
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    // Done before the toolkit maps the window on its own connection.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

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
