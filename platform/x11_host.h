#pragma once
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

}  // namespace platform
