#pragma once
#include <vector>

// What the show needs of the X server beyond its toolkit: the host's window (any X11 window,
// named by its id) for the preview and the hosted show, and the window manager's hints.

namespace platform {

// True when the X server at DISPLAY knows a window with this id. Asks only for its attributes:
// a wrong id never makes us draw into, move or destroy somebody else's window.
bool HostWindowExists(unsigned long windowId);

// Asks window managers to leave a window out of task bars and pagers (_NET_WM_STATE_SKIP_TASKBAR
// and _NET_WM_STATE_SKIP_PAGER), keeping the states already asked for. Call before the window is
// mapped, which is when window managers read the states.
void SetSkipTaskbar(unsigned long window);

// Watches the host window on an X connection of its own, for its size and its destruction.
// Used on one thread (the window thread): the caller waits for Fd() to become readable in its
// event loop and then calls Poll(), which never blocks.
class HostWindowWatch {
public:
    HostWindowWatch() = default;
    ~HostWindowWatch();
    HostWindowWatch(const HostWindowWatch&) = delete;
    HostWindowWatch& operator=(const HostWindowWatch&) = delete;

    // False when there is no X server or the window does not exist (any more).
    bool Start(unsigned long windowId);

    // The connection's socket; -1 before a successful Start.
    int Fd() const;

    // The host's client size as last seen.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Reads what has arrived. True once the window has been destroyed.
    bool Poll();

private:
    void* m_display = nullptr;  // Display*, kept out of this header
    unsigned long m_window = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_destroyed = false;
};

// Where the keyboard focus is, asked on an X connection of its own (one round trip per question).
class FocusProbe {
public:
    FocusProbe() = default;
    ~FocusProbe();
    FocusProbe(const FocusProbe&) = delete;
    FocusProbe& operator=(const FocusProbe&) = delete;

    // False when there is no X server.
    bool Start();

    struct Focus {
        unsigned long topLevel = 0;  // the root's child that holds the focus (a frame, perhaps); 0: none
        bool ours = false;           // the focus is on one of `ours` or inside one
    };
    Focus Ask(const std::vector<unsigned long>& ours) const;

    // The X server's time now (0 without a connection).
    unsigned long ServerTime() const;

    // Gives `window` the focus as of server time `when`: through the window manager when there is
    // one (_NET_ACTIVE_WINDOW, as a pager asks), else directly, where the server ignores the
    // request if the focus has moved since `when`. False while the window is not viewable yet
    // (then nothing is asked).
    bool Take(unsigned long window, unsigned long when) const;

private:
    void* m_display = nullptr;  // Display*
};

}  // namespace platform
