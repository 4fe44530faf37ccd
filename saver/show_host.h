#pragma once
// Where the show runs and who ends it. CSlideWnd shows slides; a ShowHost puts its window on a
// screen, makes the caption panel part of that screen, and turns what happens there into the
// show's end. One class per way the show is hosted:
//
//   own full screen  ("s", "c", none)       FullScreenHost: the window top-most over the primary
//                                             monitor; keys, clicks and motion end the show as the
//                                             "Stop" bits ask; a real loss of the activation ends it.
//   preview          ("p ID")                ForeignWindowHost: a child of somebody else's X11 window,
//                                             filling it and following its size; mouse and keys
//                                             belong to the host, which ends the preview by
//                                             destroying its window.

#include <QObject>
#include <QPointer>

#include <memory>
#include <string_view>

#include "platform/x11_host.h"

class CCaptionPanel;
class CSlideWnd;
class QSocketNotifier;

class ShowHost {
public:
    virtual ~ShowHost() = default;
    // Shows the window where this host shows the show; false when that place is not there.
    virtual bool Attach(CSlideWnd& wnd) = 0;
    // A new caption panel for the slide window, placed on this host's screen, not shown yet.
    virtual CCaptionPanel* MakePanel(CSlideWnd& wnd) = 0;
    // The show ends: whatever this host put on the screen goes.
    virtual void Detach(CSlideWnd& wnd) = 0;
};

class FullScreenHost : public QObject, public ShowHost {
public:
    bool Attach(CSlideWnd& wnd) override;
    CCaptionPanel* MakePanel(CSlideWnd& wnd) override;
    void Detach(CSlideWnd& wnd) override;

protected:
    // Input and activation of every window of the show, judged by the exit triggers.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSlideWnd* m_pWnd = nullptr;
    bool m_bWasActive = false;
};

class ForeignWindowHost : public QObject, public ShowHost {
public:
    explicit ForeignWindowHost(unsigned long window) : m_window(window) {}
    ~ForeignWindowHost() override;
    bool Attach(CSlideWnd& wnd) override;
    CCaptionPanel* MakePanel(CSlideWnd& wnd) override;
    void Detach(CSlideWnd& wnd) override;

private:
    void OnHostNews();

    unsigned long m_window;
    CSlideWnd* m_pWnd = nullptr;
    platform::HostWindowWatch m_watch;
    QSocketNotifier* m_pNotifier = nullptr;
};
