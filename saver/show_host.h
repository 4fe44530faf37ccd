#pragma once
// Where the show runs and who ends it. CSlideWnd shows slides (and the caption panel inside its
// own window); a ShowHost puts that window on a screen and turns what happens there into the
// show's end. One class per way the show is hosted:
//
//   own full screen  ("s", "c", none)       FullScreenHost: the window top-most over the primary
//                                             monitor, every other monitor under a black cover (on
//                                             Wayland: one full-screen window per output); keys,
//                                             clicks and motion on any of them end the show as the
//                                             "Stop" bits ask; a loss of the activation to another
//                                             program ends it.
//   preview          ("p ID", "--window-id ID")  ForeignWindowHost: a child of somebody else's X11
//                                             window, filling it and following its size; mouse,
//                                             keys and activation belong to the host, which ends
//                                             the show by destroying its window.
//   hosted           ("--root")              ForeignWindowHost in XSCREENSAVER_WINDOW, as the
//                                             preview, with the music; the host (xscreensaver,
//                                             xsecurelock) ends it with SIGTERM.
// The music plays only in the instance that holds the desktop's music lock (music_lock.h).

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/x11_host.h"

class CCaptionPanel;
class CSlideWnd;
class QSocketNotifier;
class QWidget;

class ShowHost {
public:
    virtual ~ShowHost() = default;
    // Shows the window where this host shows the show; false when that place is not there.
    virtual bool Attach(CSlideWnd& wnd) = 0;
    // The show ends: whatever this host put on the screen goes, and the music stops.
    virtual void Detach(CSlideWnd& wnd) = 0;
};

class FullScreenHost : public QObject, public ShowHost {
public:
    bool Attach(CSlideWnd& wnd) override;
    void Detach(CSlideWnd& wnd) override;

protected:
    // Input and activation of every window of the show, judged by the exit triggers.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool IsShowWindow(const QObject* object) const;
    void Cover(CSlideWnd& wnd);
    std::vector<unsigned long> ShowWindowIds() const;
    void CheckFocus();
    void ActivateMapped();

    CSlideWnd* m_pWnd = nullptr;
    bool m_bWayland = false;  // a native Wayland client (else X11)
    // Until the show has the activation, the focus itself is watched: the show asks for it once its
    // window is on the screen, and another window holding it afterwards ends the show, which then
    // never had the activation to lose.
    platform::FocusProbe m_focus;
    QBasicTimer m_focusTimer;
    unsigned long m_shownAt = 0;       // the X server's time when the show came
    unsigned long m_focusAtStart = 0;  // the top-level window that had the focus then
    bool m_bFocusAsked = false;
    unsigned long m_focusWhenAsked = 0;  // the top-level window that had the focus then
    int m_nFocusChecks = 0;              // since the show asked
    std::vector<std::unique_ptr<QWidget>> m_covers;  // black, one per monitor other than the primary
    // The activation token the show was started with (XDG_ACTIVATION_TOKEN), kept until the window
    // is on the screen.
    QByteArray m_activationToken;
};

class ForeignWindowHost : public QObject, public ShowHost {
public:
    explicit ForeignWindowHost(unsigned long window) : m_window(window) {}
    ~ForeignWindowHost() override;
    bool Attach(CSlideWnd& wnd) override;
    void Detach(CSlideWnd& wnd) override;

private:
    void OnHostNews();

    unsigned long m_window;
    CSlideWnd* m_pWnd = nullptr;
    platform::HostWindowWatch m_watch;
    QSocketNotifier* m_pNotifier = nullptr;
};
