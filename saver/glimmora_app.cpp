#include "glimmora_app.h"

#include "saver/slide_wnd.h"

CGlimmoraApp::~CGlimmoraApp() { delete m_pMainWnd; }

bool CGlimmoraApp::InitInstance(const RunRequest& request)
{
    switch (request.mode) {
    case RunRequest::Mode::FullScreen:
        return StartFullScreen();
    case RunRequest::Mode::Preview:
        return StartPreview(request.hostWindow);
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
