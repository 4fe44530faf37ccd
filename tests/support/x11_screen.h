#pragma once
// What a test needs of the X server it started: the screen's pixels, windows of its own to take
// the focus, the windows of a process, the close request a window manager sends, the pointer's
// image. Waiting is for a condition with a deadline, checked as the server answers.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include "wait_until.h"


#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

class X11Screen {
public:
    // Windows of the show come and go while we look at them: an error about a vanished window
    // means only that it is gone.
    X11Screen() : m_display(XOpenDisplay(nullptr)) { XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); }
    ~X11Screen()
    {
        if (m_display) XCloseDisplay(m_display);
    }
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    bool ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }

    // 0xRRGGBB of one pixel of the root window (what is on the screen).
    std::uint32_t Pixel(int x, int y) const
    {
        XImage* image = XGetImage(m_display, root(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // True once `condition` holds; false when the deadline passes first.
    static bool WaitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20))
    {
        return testing_support::WaitUntil(condition, deadline, std::chrono::milliseconds(20));
    }

    // A plain mapped window of ours, e.g. to take the focus or to host a preview.
    Window CreateWindow(int x, int y, int width, int height, std::uint32_t background = 0x404040)
    {
        Window w = XCreateSimpleWindow(m_display, root(), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, background);
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        XChangeWindowAttributes(m_display, w, CWOverrideRedirect, &attributes);
        XMapRaised(m_display, w);
        XSync(m_display, False);
        return w;
    }

    void Focus(Window w)
    {
        XSetInputFocus(m_display, w, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

    void Resize(Window w, int width, int height)
    {
        XResizeWindow(m_display, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(m_display, False);
    }

    void Destroy(Window w)
    {
        XDestroyWindow(m_display, w);
        XSync(m_display, False);
    }

    // The mapped top-level windows of a process (by _NET_WM_PID), in stacking order.
    std::vector<Window> WindowsOf(long pid) const
    {
        std::vector<Window> found;
        Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        for (Window child : Children(root())) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_display, child, &a) || a.map_state != IsViewable) continue;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, child, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success && data && items == 1) {
                if (*reinterpret_cast<long*>(data) == pid) found.push_back(child);
            }
            if (data) XFree(data);
        }
        return found;
    }

    // The children of a window, bottom first; none when it does not exist.
    std::vector<Window> Children(Window w) const
    {
        std::vector<Window> found;
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, w, &rootReturn, &parent, &children, &count)) return found;
        found.assign(children, children + count);
        if (children) XFree(children);
        return found;
    }

    XWindowAttributes Attributes(Window w) const
    {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, w, &a);
        return a;
    }

    // The atoms of a window's _NET_WM_STATE, by name.
    std::vector<std::string> NetWmState(Window w) const
    {
        std::vector<std::string> names;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        Atom state = XInternAtom(m_display, "_NET_WM_STATE", False);
        if (XGetWindowProperty(m_display, w, state, 0, 32, False, XA_ATOM, &type, &format, &items, &after, &data) ==
                Success && data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < items; ++i) {
                char* name = XGetAtomName(m_display, atoms[i]);
                if (name) names.emplace_back(name);
                if (name) XFree(name);
            }
        }
        if (data) XFree(data);
        return names;
    }

    // What a window manager sends for Alt+F4: WM_PROTOCOLS with WM_DELETE_WINDOW.
    void SendCloseRequest(Window w)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, w, False, NoEventMask, &event);
        XSync(m_display, False);
    }

    // True when the pointer's current image has no visible pixel.
    bool PointerInvisible() const
    {
        XFixesCursorImage* cursor = XFixesGetCursorImage(m_display);
        if (!cursor) return false;
        bool invisible = true;
        for (int i = 0; i < cursor->width * cursor->height; ++i)
            if ((cursor->pixels[i] >> 24) & 0xFF) invisible = false;
        XFree(cursor);
        return invisible;
    }

private:
    Display* m_display;
};

}  // namespace testing_support
