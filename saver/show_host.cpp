#include "show_host.h"

#include "platform/trace.h"
#include "platform/wayland_activation.h"
#include "platform/x11_host.h"
#include "player/music_controller.h"
#include "saver/exit_triggers.h"
#include "saver/music_lock.h"
#include "saver/slide_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <utility>

namespace {

// How often the focus is looked at until the show has the activation, and how long a window
// manager may take to hand it over.
constexpr int kFocusCheckMs = 50;
constexpr int kFocusGrantChecks = 40;

// The show's music, unless another instance on this desktop already plays it (one per monitor).
// Returns the number of tracks this instance plays.
std::int32_t StartShowMusic(const ShowSetup& setup)
{
    if (setup.musicCount == 0 || !TakeDesktopMusicLock()) return 0;
    MusicList music{setup.settings.DataPath, {}};
    for (const MediaEntry& entry : setup.music.entries) music.names.push_back(entry.name);
    StartBackgroundMusic(std::move(music), {setup.settings.Sequence2, setup.settings.Repeat != 0,
                                            setup.settings.Sirent != 0, ReadVolumeSetting()});
    return setup.musicCount;
}

// A native Wayland client: the compositor places the windows (one full screen per output), hands
// out the activation and tells where the pointer is only once it enters one of them.
bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The show's top-level windows carry its name and stay out of task bars and pagers.
void NameShowWindow(QWidget& window)
{
    window.setWindowTitle(QStringLiteral("Glimmora"));
    // The native window, made now so that it can be placed on its screen before it is shown.
    const WId id = window.winId();
    if (!OnWayland()) platform::SetSkipTaskbar(static_cast<unsigned long>(id));
}

}  // namespace

// ---- own full screen ----------------------------------------------------------------------------

bool CSaverWnd::CreateFullScreen()
{
    // 1. Settings, lists and seed; nothing else has been started when they fail.
    if (!SetupShow()) return false;
    // 2., 3. and 5. The music starts before the window exists and plays until the process ends.
    const std::int32_t tracks = StartShowMusic(m_setup);
    platform::Trace(ShowTraceLine(m_setup, ShowKind::FullScreen, tracks));
    m_pHost = std::make_unique<FullScreenHost>();
    return m_pHost->Attach(*this);
}

bool FullScreenHost::Attach(CSlideWnd& wnd)
{
    m_pWnd = &wnd;
    m_bWayland = OnWayland();
    if (m_bWayland) {
        // The invisible cursor as a picture of clear pixels: the toolkit's Wayland platform draws a
        // cursor made of bitmaps as nothing at all, and leaves the compositor's own arrow.
        QPixmap clear(32, 32);
        clear.fill(Qt::transparent);
        wnd.setCursor(QCursor(clear, 0, 0));
        // The compositor's word on the activation, watched from before the windows exist; the news
        // comes while the toolkit reads its Wayland events, and is handled after that.
        QPointer<CSlideWnd> target(&wnd);
        platform::WatchToplevelActivation(
            QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_display"), [target] {
                QMetaObject::invokeMethod(target, [target] {
                    if (target) target->Apply(OnDeactivate());
                }, Qt::QueuedConnection);
            });
    }
    // 6. Top-most, frameless, over the whole primary screen.
    wnd.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    wnd.setMouseTracking(true);
    wnd.installEventFilter(this);
    QScreen* primary = QGuiApplication::primaryScreen();
    NameShowWindow(wnd);
    if (primary) {
        wnd.windowHandle()->setScreen(primary);
        wnd.setGeometry(primary->geometry());
    }
    Cover(wnd);
    // The show takes the activation itself (CheckFocus) as of the moment it came: a window given
    // the focus after that keeps it, and the show ends. A Wayland compositor gives it or not; only
    // its loss counts there.
    if (!m_bWayland && m_focus.Start()) {
        m_shownAt = m_focus.ServerTime();
        m_focusAtStart = m_focus.Ask({}).topLevel;
        m_focusTimer.start(kFocusCheckMs, this);
    }
    wnd.setWindowState(Qt::WindowFullScreen);
    // The toolkit would spend the token on a request made before the window has a picture, which a
    // compositor may ignore (mutter 43 does): it is kept for a request once the window is painted.
    if (m_bWayland) {
        m_activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
    wnd.show();
    wnd.raise();
    if (!m_focusTimer.isActive()) wnd.activateWindow();
    // The pointer's place when the show appears is where motion is measured from: X sends no
    // motion for a window that appears under the pointer. A Wayland client learns the place when
    // the pointer enters one of its windows (wl_pointer.enter).
    if (!m_bWayland) {
        const QPoint at = wnd.mapFromGlobal(QCursor::pos());
        wnd.m_ptFirstMouse = {at.x(), at.y()};
    }
    return true;
}

void FullScreenHost::Cover(CSlideWnd& wnd)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        // A monitor that shows part of the primary one (a mirror) shows the show.
        if (!primary || screen == primary || screen->geometry().intersects(primary->geometry())) continue;
        // Black, top-most, never taking the focus: the show keeps the activation when the pointer
        // or a click lands here.
        auto cover = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                            Qt::WindowDoesNotAcceptFocus);
        cover->setAttribute(Qt::WA_ShowWithoutActivating);
        cover->setAutoFillBackground(true);
        QPalette palette = cover->palette();
        palette.setColor(QPalette::Window, Qt::black);
        cover->setPalette(palette);
        cover->setCursor(wnd.cursor());
        cover->setMouseTracking(true);
        cover->installEventFilter(this);
        NameShowWindow(*cover);
        cover->windowHandle()->setScreen(screen);
        cover->setGeometry(screen->geometry());
        // Full screen without asking for the activation, which stays with the show.
        cover->setWindowState(Qt::WindowFullScreen);
        cover->show();
        m_covers.push_back(std::move(cover));
    }
}

std::vector<unsigned long> FullScreenHost::ShowWindowIds() const
{
    std::vector<unsigned long> ids{static_cast<unsigned long>(m_pWnd->winId())};
    for (const auto& cover : m_covers) ids.push_back(static_cast<unsigned long>(cover->winId()));
    return ids;
}

void FullScreenHost::CheckFocus()
{
    if (m_pWnd->Closing()) return;
    const platform::FocusProbe::Focus focus = m_focus.Ask(ShowWindowIds());
    if (focus.ours) return;  // the toolkit reports the activation in a moment
    if (!m_bFocusAsked) {
        // Another window was given the focus after the show came, before the show asked for it
        // (a window manager would hand it back to the show).
        if (focus.topLevel != 0 && focus.topLevel != m_focusAtStart) {
            m_focusTimer.stop();
            m_pWnd->Apply(OnDeactivate());
            return;
        }
        if (!m_focus.Take(static_cast<unsigned long>(m_pWnd->winId()), m_shownAt)) return;  // not on the screen yet
        m_bFocusAsked = true;
        m_focusWhenAsked = focus.topLevel;
        m_nFocusChecks = 0;
        return;
    }
    // Another window took the focus after the show came, or the show never got it.
    if (focus.topLevel == m_focusWhenAsked && ++m_nFocusChecks < kFocusGrantChecks) return;
    m_focusTimer.stop();
    m_pWnd->Apply(OnDeactivate());
}

void FullScreenHost::ActivateMapped()
{
    if (m_activationToken.isEmpty()) return;
    const QByteArray token = std::exchange(m_activationToken, {});
    if (m_pWnd->Closing() || m_pWnd->isActiveWindow()) return;
    // The toolkit takes the token from the environment, and removes it from there again.
    qputenv("XDG_ACTIVATION_TOKEN", token);
    platform::Trace("show activate");
    m_pWnd->windowHandle()->requestActivate();
}

void FullScreenHost::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_focusTimer.timerId()) {
        CheckFocus();
        return;
    }
    QObject::timerEvent(event);
}

void FullScreenHost::Detach(CSlideWnd& wnd)
{
    wnd.hide();
    for (auto& cover : m_covers) cover->hide();
    // No track starts while the process winds down.
    StopBackgroundMusic();
}

bool FullScreenHost::IsShowWindow(const QObject* object) const
{
    if (!object) return false;
    if (object == m_pWnd) return true;
    for (const auto& cover : m_covers)
        if (object == cover.get()) return true;
    return false;
}

bool FullScreenHost::eventFilter(QObject* watched, QEvent* event)
{
    CSlideWnd& wnd = *m_pWnd;
    switch (event->type()) {
    case QEvent::Paint:
        // The first picture goes to the compositor after this event; the request follows it.
        if (watched == &wnd && !m_activationToken.isEmpty()) QTimer::singleShot(0, this, [this] { ActivateMapped(); });
        break;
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
        // In the show window's coordinates, wherever the pointer is: over a cover or the panel too.
        const QPoint at = wnd.mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        wnd.Apply(OnMouseMove(wnd, at.x(), at.y()));
        return true;
    }
    case QEvent::Enter:
        // On Wayland the pointer's first position comes with its entering a window of the show;
        // entering another one later is motion.
        if (m_bWayland) {
            const QPoint at = wnd.mapFromGlobal(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
            wnd.Apply(OnMouseMove(wnd, at.x(), at.y()));
        }
        break;
    case QEvent::WindowActivate:
        // From now on the toolkit tells of every loss of the activation.
        if (watched == &wnd) m_focusTimer.stop();
        break;
    case QEvent::WindowDeactivate:
        // A loss of activation ends the show whatever the mask says, unless it went to another
        // window of the show itself. On Wayland the compositor tells of it (Attach).
        if (!m_bWayland && watched == &wnd && !IsShowWindow(QApplication::activeWindow())) wnd.Apply(OnDeactivate());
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

// ---- a foreign X11 window: the preview and the hosted show ----------------------------------------

bool CSlideWnd::CreatePreview(unsigned long hostWindow)
{
    if (!SetupShow()) return false;
    platform::Trace(ShowTraceLine(m_setup, ShowKind::Preview, 0));
    m_pHost = std::make_unique<ForeignWindowHost>(hostWindow);
    return m_pHost->Attach(*this);
}

bool CSlideWnd::CreateHosted(unsigned long hostWindow)
{
    // The host owns the screen and the keyboard: nobody could answer a message box.
    if (SetupShow(false)) {
        const std::int32_t tracks = StartShowMusic(m_setup);
        platform::Trace(ShowTraceLine(m_setup, ShowKind::Hosted, tracks));
    }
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

void ForeignWindowHost::Detach(CSlideWnd&)
{
    // No track starts while the process winds down.
    StopBackgroundMusic();
}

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
    if (!hostSize.isEmpty() && hostSize != wnd.size()) {
        wnd.setGeometry(0, 0, hostSize.width(), hostSize.height());
    }
}

