#include "show_host.h"

#include "platform/trace.h"
#include "player/music_controller.h"
#include "saver/exit_triggers.h"
#include "saver/slide_wnd.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

// ---- own full screen ----------------------------------------------------------------------------

bool CSaverWnd::CreateFullScreen()
{
    // 1. Settings, lists and seed; nothing else has been started when they fail.
    if (!SetupShow()) return false;
    // 2., 3. and 5. The music starts before the window exists and plays until the process ends.
    MusicList music{m_setup.settings.DataPath, {}};
    for (const MediaEntry& entry : m_setup.music.entries) music.names.push_back(entry.name);
    StartBackgroundMusic(std::move(music), {m_setup.settings.Sequence2, m_setup.settings.Repeat != 0,
                                            m_setup.settings.Sirent != 0, ReadVolumeSetting()});
    platform::Trace(ShowTraceLine(m_setup, false));
    m_pHost = std::make_unique<FullScreenHost>();
    return m_pHost->Attach(*this);
}

bool FullScreenHost::Attach(CSlideWnd& wnd)
{
    m_pWnd = &wnd;
    // 6. Top-most, frameless, over the whole primary screen.
    wnd.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    wnd.setMouseTracking(true);
    wnd.installEventFilter(this);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) wnd.setGeometry(screen->geometry());
    wnd.showFullScreen();
    wnd.raise();
    wnd.activateWindow();
    return true;
}

CCaptionPanel* FullScreenHost::MakePanel(CSlideWnd& wnd)
{
    // A window of its own at the primary screen's corner that never takes the activation.
    auto* panel = new CCaptionPanel(&wnd, false);
    panel->Create();
    return panel;
}

void FullScreenHost::Detach(CSlideWnd& wnd) { wnd.hide(); }

bool FullScreenHost::eventFilter(QObject* watched, QEvent* event)
{
    CSlideWnd& wnd = *m_pWnd;
    switch (event->type()) {
    case QEvent::KeyPress:
        wnd.Apply(OnKeyDown(wnd, static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::AltModifier)));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        switch (static_cast<QMouseEvent*>(event)->button()) {
        case Qt::LeftButton:
        case Qt::MiddleButton:
        case Qt::RightButton:
            wnd.Apply(OnButtonDown(wnd));
            break;
        default:
            break;
        }
        return true;
    case QEvent::MouseMove: {
        QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        wnd.Apply(OnMouseMove(wnd, at.x(), at.y()));
        return true;
    }
    case QEvent::WindowActivate:
        m_bWasActive = true;
        break;
    case QEvent::WindowDeactivate:
        // A real loss of activation ends the show whatever the mask says.
        if (m_bWasActive) wnd.Apply(OnDeactivate());
        break;
    case QEvent::Close:
        if (watched != &wnd || wnd.Closing()) break;
        // The window manager's close request (Alt+F4 while keys do not end the show) removes only
        // the caption panel; the show goes on.
        event->ignore();
        if (wnd.Panel()) wnd.Panel()->close();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- a foreign X11 window: the preview ------------------------------------------------------------

bool CSlideWnd::CreatePreview(unsigned long hostWindow)
{
    if (!SetupShow()) return false;
    platform::Trace(ShowTraceLine(m_setup, true));
    m_pHost = std::make_unique<ForeignWindowHost>(hostWindow);
    return m_pHost->Attach(*this);
}

ForeignWindowHost::~ForeignWindowHost() = default;

bool ForeignWindowHost::Attach(CSlideWnd& wnd)
{
    m_pWnd = &wnd;
    if (!m_watch.Start(m_window)) return false;
    QWindow* host = QWindow::fromWinId(static_cast<WId>(m_window));
    if (!host) return false;
    wnd.setWindowFlags(Qt::FramelessWindowHint);
    wnd.winId();  // the native window, made now so that it can be given its parent
    wnd.windowHandle()->setParent(host);
    wnd.setGeometry(0, 0, m_watch.Width(), m_watch.Height());
    m_pNotifier = new QSocketNotifier(m_watch.Fd(), QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnHostNews(); });
    wnd.show();
    // Events that arrived while we were setting up are already read from the socket.
    OnHostNews();
    return true;
}

CCaptionPanel* ForeignWindowHost::MakePanel(CSlideWnd& wnd)
{
    auto* panel = new CCaptionPanel(&wnd, true);
    panel->Create();
    return panel;
}

void ForeignWindowHost::Detach(CSlideWnd&) {}

void ForeignWindowHost::OnHostNews()
{
    CSlideWnd& wnd = *m_pWnd;
    if (wnd.Closing()) return;
    if (m_watch.Poll()) {
        // The host destroyed its window, and ours with it: the show is over.
        m_pNotifier->setEnabled(false);
        wnd.PostCloseFor("host");
        return;
    }
    QSize hostSize(m_watch.Width(), m_watch.Height());
    if (!hostSize.isEmpty() && hostSize != wnd.size()) wnd.setGeometry(0, 0, hostSize.width(), hostSize.height());
}
