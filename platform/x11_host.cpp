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

FocusProbe::~FocusProbe()
{
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

bool FocusProbe::Start()
{
    if (!m_display) m_display = XOpenDisplay(nullptr);
    return m_display != nullptr;
}

FocusProbe::Focus FocusProbe::Ask(const std::vector<unsigned long>& ours) const
{
    Focus focus;
    auto* display = static_cast<Display*>(m_display);
    if (!display) return focus;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    const Window root = DefaultRootWindow(display);
    if (focused == None || focused == PointerRoot || focused == root) return focus;
    g_failed = false;
    XErrorHandler previous = XSetErrorHandler(RecordError);
    // Up to the root's child, noting on the way whether one of ours holds it.
    for (Window w = focused; w != 0 && w != root;) {
        for (unsigned long mine : ours) focus.ours = focus.ours || w == mine;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &rootReturn, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root) focus.topLevel = w;
        w = parent;
    }
    XSetErrorHandler(previous);
    return focus;
}

unsigned long FocusProbe::ServerTime() const
{
    auto* display = static_cast<Display*>(m_display);
    if (!display) return 0;
    // A property change carries the server's time: an empty append to a window of our own.
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window probe = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                                       &attributes);
    const Atom atom = XInternAtom(display, "_GLIMMORA_TIME", False);
    XChangeProperty(display, probe, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, probe, PropertyChangeMask, &event);
    XDestroyWindow(display, probe);
    XFlush(display);
    return event.xproperty.time;
}

bool FocusProbe::Take(unsigned long window, unsigned long when) const
{
    auto* display = static_cast<Display*>(m_display);
    if (!display || window == 0) return false;
    g_failed = false;
    XErrorHandler previous = XSetErrorHandler(RecordError);
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    if (viewable) {
        const Window root = DefaultRootWindow(display);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const bool manager = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                                &after, &data) == Success && data && items == 1;
        if (data) XFree(data);
        if (manager) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;  // a pager's request: not subject to focus-stealing rules
            event.xclient.data.l[1] = static_cast<long>(when);
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            XSetInputFocus(display, window, RevertToPointerRoot, when);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return viewable && !g_failed;
}

}  // namespace platform
