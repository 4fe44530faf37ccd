/*
 * Starts the window that the run mode asks for and shows its first slide; a false result on the
 * way tells main not to enter the event loop. The window is stored before it is created, so the
 * destructor frees it after a failed start too.
 */
#include "glimmora_app.h"

#include "platform/trace.h"
#include "player/music_controller.h"
#include "saver/slide_wnd.h"

#include <QCoreApplication>

CGlimmoraApp::~CGlimmoraApp() { delete m_pMainWnd; }

bool CGlimmoraApp::InitInstance(const RunRequest& request)
{
    switch (request.mode) {
    case RunRequest::Mode::FullScreen:
        return StartFullScreen();
    case RunRequest::Mode::Preview:
        return StartPreview(request.hostWindow);
    case RunRequest::Mode::Hosted:
        return StartHosted(request.hostWindow);
    case RunRequest::Mode::Daemon:
    case RunRequest::Mode::Help:
    case RunRequest::Mode::Version:
    case RunRequest::Mode::Exit:
        break;
    }
    return false;
}

bool CGlimmoraApp::StartFullScreen()
{
    auto* wnd = new CSaverWnd;
    m_pMainWnd = wnd;
    if (!wnd->CreateFullScreen()) return false;
    return wnd->ShowNextSlide();
}

bool CGlimmoraApp::StartPreview(unsigned long hostWindow)
{
    auto* wnd = new CSlideWnd;
    m_pMainWnd = wnd;
    if (!wnd->CreatePreview(hostWindow)) return false;
    return wnd->ShowNextSlide();
}

bool CGlimmoraApp::StartHosted(unsigned long hostWindow)
{
    auto* wnd = new CSlideWnd;
    m_pMainWnd = wnd;
    if (!wnd->CreateHosted(hostWindow)) return false;
    // A host's window with no slides still enters the event loop; only a slide that fails to show
    // ends the start.
    return !wnd->HasSlides() || wnd->ShowNextSlide();
}

void CGlimmoraApp::EndBySignal()
{
    // Further signals change nothing once the end has begun.
    if (m_bEnded) return;
    m_bEnded = true;
    if (m_pMainWnd) {
        m_pMainWnd->EndBySignal();
        return;
    }
    StopBackgroundMusic();
    platform::Trace("end signal");
    // This has no effect before the event loop runs, so main also checks Ended() before exec.
    QCoreApplication::exit(0);
}
