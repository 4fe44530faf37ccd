#include "slide_wnd.h"

#include "platform/trace.h"
#include "player/music_controller.h"
#include "saver/exit_triggers.h"

#include <sys/stat.h>

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

namespace {

// The desktop colour the show stands on.
const QColor kDesktop = Qt::black;

// The program's cursor: 32 x 32, every pixel transparent, hot spot (0, 0). The pointer vanishes
// over the show, in the preview too.
QCursor InvisibleCursor()
{
    QBitmap bits(32, 32);
    bits.fill(Qt::color0);
    QBitmap mask(32, 32);
    mask.fill(Qt::color0);
    return QCursor(bits, mask, 0, 0);
}

// How long a picture's read may stand still before the slide counts as failed: one interval,
// but never so short that a slow share is taken for a dead one.
std::chrono::milliseconds ReadPatience(const SaverSettings& settings)
{
    return std::max(std::chrono::milliseconds(std::int64_t(settings.Speed) * 100), std::chrono::milliseconds(500));
}

// Changes when the file is replaced or rewritten; 0 when it cannot be looked at.
std::int64_t FileStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return (std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) ^ (std::int64_t(st.st_size) << 20) ^
           std::int64_t(st.st_ino);
}

}  // namespace

CSlideWnd::CSlideWnd() : m_scheduler(*this, *this)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // We paint every pixel ourselves: the desktop colour around the picture, the picture on it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(InvisibleCursor());
    m_loader = std::make_unique<PictureLoader>(this, [this](std::shared_ptr<PreparedSlide> slide) {
        OnSlidePrepared(slide);
    });
}

CSlideWnd::~CSlideWnd()
{
    // Nothing is answered to this window once the loader is gone; a worker still decoding, or
    // stuck in a read, ends by itself and is never waited for.
    m_loader.reset();
    // The show is over: the music opens no further track before the process ends.
    if (!m_bPreview) StopBackgroundMusic();
    m_picture.Release();
    // The movie's thread reports to this window: it ends here at the latest.
    CloseMovie();
}

bool CSlideWnd::SetupShow()
{
    m_nIndex = 0;
    m_nPictureCount = 0;
    m_nMovieCount = 0;
    m_setup.exitMask = m_nExitMask;
    bool ok = PrepareShow(m_setup, platform::text::CurrentCodePage());
    m_nExitMask = m_setup.exitMask;
    m_nPictureCount = m_setup.pictureCount;
    m_nMovieCount = m_setup.movieCount;
    if (!ok) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Glimmora"),
                        QString::fromLocal8Bit(NoPicturesMessage(m_setup.settings.DataPath)), QMessageBox::Ok);
        box.exec();
        platform::Trace("end no-pictures");
        return false;
    }
    ConfigureScheduler();
    return true;
}

void CSlideWnd::ConfigureScheduler()
{
    SlideShowConfig config;
    config.slides = &m_setup.slides;
    config.folder = m_setup.settings.DataPath;
    config.sequence = m_setup.settings.Sequence1;
    config.panel = m_setup.settings.Panel;
    config.intervalMs = m_setup.settings.Speed * 100;
    config.codePage = platform::text::CurrentCodePage();
    m_scheduler.Configure(std::move(config));
}

bool CSlideWnd::CreatePreview(unsigned long hostWindow)
{
    if (!SetupShow()) return false;
    m_bPreview = true;
    platform::Trace(ShowTraceLine(m_setup, true));
    m_hostWatch = std::make_unique<platform::HostWindowWatch>();
    if (!m_hostWatch->Start(hostWindow)) return false;
    QWindow* host = QWindow::fromWinId(static_cast<WId>(hostWindow));
    if (!host) return false;
    setWindowFlags(Qt::FramelessWindowHint);
    create();
    windowHandle()->setParent(host);
    setGeometry(0, 0, m_hostWatch->Width(), m_hostWatch->Height());
    m_hostNotifier = new QSocketNotifier(m_hostWatch->Fd(), QSocketNotifier::Read, this);
    connect(m_hostNotifier, &QSocketNotifier::activated, this, [this] { OnHostNews(); });
    show();
    // Events that arrived while we were setting up are already read from the socket.
    OnHostNews();
    return true;
}

void CSlideWnd::OnHostNews()
{
    if (!m_hostWatch || m_bClosing) return;
    if (m_hostWatch->Poll()) {
        // The host destroyed its window, and ours with it: the preview is over.
        m_bClosing = true;
        m_hostNotifier->setEnabled(false);
        platform::Trace("end host");
        OnDestroy();
        return;
    }
    QSize hostSize(m_hostWatch->Width(), m_hostWatch->Height());
    if (!hostSize.isEmpty() && hostSize != size()) setGeometry(0, 0, hostSize.width(), hostSize.height());
}

bool CSlideWnd::ShowNextSlide() { return m_scheduler.ShowNextSlide(); }

PictureRequest CSlideWnd::RequestFor(const std::string& path) const
{
    return PictureRequest{path, size(), logicalDpiX()};
}

void CSlideWnd::LoadPicture(const std::string& path)
{
    m_bRefreshing = false;
    PictureRequest request = RequestFor(path);
    // The picture on the screen asked for again (a folder with one showable picture): the file
    // is unchanged, so it is shown as it is.
    if (m_picture.IsLoaded() && request == m_shownRequest && m_shownStamp != 0 && FileStamp(path) == m_shownStamp) {
        m_scheduler.PictureLoaded(m_shownDate);
        return;
    }
    m_loader->Request(request);
    WatchForStalls();
}

void CSlideWnd::WatchForStalls()
{
    if (!m_stallTimer.isActive())
        m_stallTimer.start(static_cast<int>(ReadPatience(m_setup.settings).count()), this);
}

void CSlideWnd::PrefetchPicture(const std::string& path) { m_loader->Prefetch(RequestFor(path)); }

void CSlideWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture on show, prepared again for the new size; a slide being loaded already is.
    if (m_bClosing || !m_picture.IsLoaded() || m_scheduler.Loading()) return;
    PictureRequest request = RequestFor(m_shownRequest.path);
    if (request == m_shownRequest) return;
    m_bRefreshing = true;
    m_loader->Request(request);
    WatchForStalls();
}

void CSlideWnd::OnSlidePrepared(const std::shared_ptr<PreparedSlide>& slide)
{
    if (m_bClosing) return;
    if (m_bRefreshing) {
        m_bRefreshing = false;
        if (slide->ok) {
            m_picture = std::move(slide->picture);
            m_shownRequest = slide->request;
            update();
        }
        return;
    }
    if (!slide->ok) {
        // What the window shows stays until the next picture replaces it.
        m_scheduler.PictureFailed();
        return;
    }
    m_picture = std::move(slide->picture);
    m_shownRequest = slide->request;
    m_shownDate = slide->date;
    m_shownStamp = FileStamp(slide->request.path);
    update();
    m_scheduler.PictureLoaded(slide->date);
}

void CSlideWnd::SetSlideTimer(std::int32_t periodMs) { m_slideTimer.start(periodMs, Qt::PreciseTimer, this); }

void CSlideWnd::KillSlideTimer() { m_slideTimer.stop(); }

void CSlideWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_slideTimer.timerId()) {
        m_scheduler.OnSlideTimer();
        return;
    }
    if (event->timerId() == m_stallTimer.timerId()) {
        m_stallTimer.stop();
        // A stuck picture is answered as failed from within: the scheduler moves on to the next.
        std::chrono::milliseconds next = m_loader->CheckStalls(ReadPatience(m_setup.settings));
        if (next.count() > 0 && !m_bClosing && !m_stallTimer.isActive()) m_stallTimer.start(static_cast<int>(next.count()), this);
        return;
    }
    QWidget::timerEvent(event);
}

void CSlideWnd::ShowCaption(const std::string& text)
{
    if (m_pPanel) m_pPanel->close();
    auto* panel = new CCaptionPanel(this, m_bPreview);
    m_pPanel = panel;
    panel->Create();
    panel->SetWindowText(QString::fromLocal8Bit(text));
    panel->show();
}

void CSlideWnd::PostClose() { PostCloseFor({}); }

void CSlideWnd::PostCloseFor(std::string_view reason)
{
    // Several triggers may fire before the close is handled; the first one ends the show.
    if (m_bClosing) return;
    m_bClosing = true;
    if (!reason.empty()) platform::Trace("end " + std::string(reason));
    QMetaObject::invokeMethod(this, [this] { OnDestroy(); }, Qt::QueuedConnection);
}

void CSlideWnd::OnDestroy()
{
    m_slideTimer.stop();
    CloseMovie();
    if (m_pPanel) m_pPanel->close();
    if (!m_bPreview) hide();
    // exit, not quit: quit would first ask every window to close, and the host's window (a
    // foreign one in the preview) cannot answer.
    QCoreApplication::exit(0);
}

void CSlideWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    SlideRect placed;
    if (m_nPictureCount > 0 && m_picture.IsLoaded()) {
        const std::int32_t dpi = logicalDpiX();
        placed = PlacePicture(width(), height(), m_picture.GetPixelWidth(dpi), m_picture.GetPixelHeight(dpi));
    }
    QRegion background = event->region();
    if (!placed.IsEmpty()) background -= QRect(placed.x, placed.y, placed.width, placed.height);
    for (const QRect& r : background) painter.fillRect(r, kDesktop);
    if (!placed.IsEmpty()) m_picture.Draw(painter, placed.x, placed.y, placed.width, placed.height);
}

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
    // 6. Top-most, frameless, over the whole primary screen.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setMouseTracking(true);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
    return true;
}

void CSaverWnd::Apply(const ExitDecision& decision)
{
    if (decision.closeMovie) CloseMovie();
    if (decision.postClose) PostCloseFor(decision.reason);
}

bool CSaverWnd::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        m_bWasActive = true;
        break;
    case QEvent::WindowDeactivate:
        // A real loss of activation ends the show whatever the mask says.
        if (m_bWasActive) Apply(OnDeactivate());
        break;
    default:
        break;
    }
    return CSlideWnd::event(event);
}

void CSaverWnd::keyPressEvent(QKeyEvent* event)
{
    Apply(OnKeyDown(*this, event->modifiers().testFlag(Qt::AltModifier)));
}

void CSaverWnd::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
    case Qt::MiddleButton:
    case Qt::RightButton:
        Apply(OnButtonDown(*this));
        break;
    default:
        break;
    }
}

void CSaverWnd::mouseMoveEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    Apply(OnMouseMove(*this, at.x(), at.y()));
}

void CSaverWnd::closeEvent(QCloseEvent* event)
{
    if (m_bClosing) {
        event->accept();
        return;
    }
    // The window manager's close request (Alt+F4 while keys do not end the show) removes only
    // the caption panel; the show goes on.
    event->ignore();
    if (m_pPanel) m_pPanel->close();
}
