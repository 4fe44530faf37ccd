#include "slide_wnd.h"

#include "platform/file.h"
#include "platform/trace.h"
#include "player/music_controller.h"
#include "saver/exit_guard.h"
#include "saver/show_host.h"
#include "slideshow/movie_place.h"

#include <sys/stat.h>

#include <cstdio>

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QMessageBox>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QPainter>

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

// How long the window waits to learn whether the picture on show has changed: a healthy disk or
// share answers at once, and the window must stay responsive when one does not.
constexpr std::chrono::milliseconds kStampPatience{40};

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
    m_picture.Release();
    // The movie's thread reports to this window: it ends here at the latest.
    CloseMovie();
}

bool CSlideWnd::SetupShow(bool askUser)
{
    m_nIndex = 0;
    m_nPictureCount = 0;
    m_nMovieCount = 0;
    m_setup.exitMask = m_nExitMask;
    bool ok = TakePreparedShow(m_setup, platform::text::CurrentCodePage());
    m_nExitMask = m_setup.exitMask;
    m_nPictureCount = m_setup.pictureCount;
    m_nMovieCount = m_setup.movieCount;
    if (!ok) {
        const QString message =
            m_setup.folderChosen
                ? QCoreApplication::translate("CSlideWnd", kNoPicturesText)
                      .arg(QString::fromLocal8Bit(m_setup.settings.DataPath))
                : QCoreApplication::translate("CSlideWnd", kNoFolderChosenText);
        if (askUser) {
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Glimmora"), message, QMessageBox::Ok);
            box.exec();
            // A signal ended the program while the box was up.
            if (m_bClosing) return false;
        } else {
            std::fprintf(stderr, "glimmora: %s\n", message.toLocal8Bit().constData());
        }
        platform::Trace("end no-pictures");
        return false;
    }
    ConfigureScheduler();
    return true;
}

void CSlideWnd::ConfigureScheduler()
{
    SlideShowConfig config = SlideConfigFor(m_setup, platform::text::CurrentCodePage());
    // Translations are UTF-8; under a legacy code page the caption keeps its own encoded tag.
    if (config.codePage == platform::text::CodePage::Utf8)
        config.dateTag = QCoreApplication::translate("CSlideWnd", "　撮影日:").toStdString();
    m_scheduler.Configure(config);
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
    // is unchanged, so it is shown as it is. A file that does not answer in time counts as changed:
    // it is marked stalled, and the loader answers it as failed.
    struct stat info {};
    if (m_picture.IsLoaded() && request == m_shownRequest && m_shownStamp != 0 &&
        platform::file::StatResponsive(path, kStampPatience, info) && platform::file::FileStamp(info) == m_shownStamp) {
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
    if (m_pPanel) m_pPanel->Create();
    // The movie placed again for the new size (a compositor may size the window after the
    // movie has started).
    if (m_nMovieDevice != 0 && !m_bClosing) {
        const MovieSizeMode mode = MovieSizeModeFor(m_setup.settings.MvSize);
        PlaceMovie(m_nMovieDevice, mode.fit, mode.scale);
    }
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
            m_shownDate = slide->date;
            m_shownStamp = slide->stamp;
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
    m_shownStamp = slide->stamp;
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
    // Inside this window at its bottom-left corner, whatever hosts the show.
    auto* panel = new CCaptionPanel(this, false);
    panel->Create();
    m_pPanel = panel;
    panel->SetWindowText(QString::fromLocal8Bit(text));
    panel->show();
}

void CSlideWnd::PostClose() { PostCloseFor({}); }

void CSlideWnd::Apply(const ExitDecision& decision)
{
    if (decision.closeMovie) CloseMovie();
    if (decision.postClose) PostCloseFor(decision.reason);
}

void CSlideWnd::PostCloseFor(std::string_view reason)
{
    // Several triggers may fire before the close is handled; the first one ends the show.
    if (m_bClosing) return;
    m_bClosing = true;
    exit_guard::ShowEnding();
    if (!reason.empty()) platform::Trace("end " + std::string(reason));
    QMetaObject::invokeMethod(this, [this] { OnDestroy(); }, Qt::QueuedConnection);
}

void CSlideWnd::OnDestroy()
{
    m_slideTimer.stop();
    CloseMovie();
    if (m_pPanel) m_pPanel->close();
    if (m_pHost) m_pHost->Detach(*this);
    // exit, not quit: quit would first ask every window to close, and the host's window (a
    // foreign one in the preview) cannot answer.
    QCoreApplication::exit(0);
}

void CSlideWnd::EndBySignal()
{
    if (m_bClosing) return;
    m_bClosing = true;
    exit_guard::ShowEnding();
    StopBackgroundMusic();
    CloseMovie();
    platform::Trace("end signal");
    OnDestroy();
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
    PaintMovie(painter, background);
    for (const QRect& r : background) painter.fillRect(r, kDesktop);
    if (!placed.IsEmpty()) m_picture.Draw(painter, placed.x, placed.y, placed.width, placed.height);
}
