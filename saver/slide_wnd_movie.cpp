// Movie playback in the slide window: open (on a thread of its own), place by "MvSize", play with
// an end report, mute in silent mode, stop and close. The device numbers stand for the open movie;
// 0 means none, and a report from a movie that is no longer the open one is dropped, as is the
// outcome of an open given up. The movie's pictures are painted by the window itself, beneath
// the caption.

#include "slide_wnd.h"

#include "slideshow/movie_place.h"

#include "platform/trace.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <filesystem>

using platform::MovieDevice;
using platform::MovieNotify;

bool CSlideWnd::StartMovie(const std::string& path)
{
    CloseMovie();
    return OpenMovie(path) == platform::MOVIE_ERR_NONE;
}

int CSlideWnd::OpenMovie(const std::string& path)
{
    // The desktop colour replaces the last frame of the previous movie.
    update();
    // The open runs on its own thread, so that a file that reads slowly, or stops answering half
    // way, leaves the window free for the input that ends the show.
    if (++m_nLastMovieOpening == 0) ++m_nLastMovieOpening;
    const std::uint32_t opening = m_nLastMovieOpening;
    m_movieName = std::filesystem::path(path).filename().string();
    m_pMovieOpening = platform::MovieOpening::Start(path, platform::kMovieOpenTimeout, [this, opening] {
        // Called on the opening thread; CloseMovie (at the latest from the destructor) waits
        // for a running call and prevents later ones, so `this` is alive.
        QMetaObject::invokeMethod(this, [this, opening] { OnMovieOpened(opening); }, Qt::QueuedConnection);
    });
    return m_pMovieOpening ? platform::MOVIE_ERR_NONE : platform::MOVIE_ERR_DEVICE;
}

void CSlideWnd::OnMovieOpened(std::uint32_t opening)
{
    // An open given up since (another movie, or the show's end) is old news.
    if (!m_pMovieOpening || opening != m_nLastMovieOpening) return;
    // The show's end is posted but not yet handled: nothing more starts.
    if (m_bClosing) {
        CloseMovie();
        return;
    }
    int error = platform::MOVIE_ERR_NONE;
    std::unique_ptr<MovieDevice> movie = m_pMovieOpening->Take(error);
    m_pMovieOpening.reset();
    if (movie) {
        m_pMovie = std::move(movie);
        if (++m_nLastMovieDevice == 0) ++m_nLastMovieDevice;
        m_nMovieDevice = m_nLastMovieDevice;
        m_nMoviePainted = 0;
        m_nMovieLastSerial = 0;
        const std::uint32_t device = m_nMovieDevice;
        // Called on the render thread; Close (at the latest from the destructor) ends the calls.
        // While one repaint waits to be handled, further pictures ask for nothing more: the
        // paint takes the latest.
        m_pMovie->WatchFrames([this, device] {
            if (m_bMovieFramePosted.exchange(true)) return;
            QMetaObject::invokeMethod(this, [this, device] { OnMovieFrame(device); }, Qt::QueuedConnection);
        });
        error = PlayOpenMovie();
    }
    if (error != platform::MOVIE_ERR_NONE) {
        CloseMovie();
        m_scheduler.MovieFailed();
        return;
    }
    m_scheduler.MovieStarted();
}

int CSlideWnd::PlayOpenMovie()
{
    const MovieSizeMode mode = MovieSizeModeFor(m_setup.settings.MvSize);
    if (int error = PlaceMovie(m_nMovieDevice, mode.fit, mode.scale)) return error;
    // Silent mode switches the sound off after the play has started, as it always did; and
    // before, so that the first samples do not get out in the moment between.
    const bool silent = m_setup.settings.Sirent != 0;
    if (silent) SetMovieAudio(m_nMovieDevice, true);
    if (int error = PlayMovie(m_nMovieDevice)) return error;
    if (silent) SetMovieAudio(m_nMovieDevice, true);
    return platform::MOVIE_ERR_NONE;
}

MovieDevice* CSlideWnd::MovieFor(std::uint32_t device) const
{
    return device != 0 && device == m_nMovieDevice ? m_pMovie.get() : nullptr;
}

int CSlideWnd::PlaceMovie(std::uint32_t device, bool fit, std::int32_t scale)
{
    MovieDevice* movie = MovieFor(device);
    if (!movie) return platform::MOVIE_ERR_NOT_OPEN;
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (int error = movie->SourceSize(w, h)) return error;
    // The client area in the X server's pixels, which the movie's window is placed in.
    const QSize client = size() * devicePixelRatioF();
    std::optional<platform::MovieRect> rect = PlaceMovieRect(w, h, client.width(), client.height(), fit, scale);
    // A zero source size would divide by zero; there is nothing to show: the movie is skipped.
    if (!rect) return platform::MOVIE_ERR_NO_VIDEO;
    if (int error = movie->PutDestination(*rect)) return error;
    m_movieRect = QRect(rect->x, rect->y, rect->width, rect->height);
    update();
    return platform::MOVIE_ERR_NONE;
}

int CSlideWnd::PlayMovie(std::uint32_t device)
{
    MovieDevice* movie = MovieFor(device);
    if (!movie) return platform::MOVIE_ERR_NOT_OPEN;
    // Called on the device's thread: only hand the news to the window thread. The device is
    // closed (its thread joined) before this window goes, so `this` outlives every call.
    return movie->Play([this, device](MovieNotify code) {
        QMetaObject::invokeMethod(this, [this, device, code] { OnMovieNotify(device, code); }, Qt::QueuedConnection);
    });
}

void CSlideWnd::SetMovieAudio(std::uint32_t device, bool off)
{
    if (MovieDevice* movie = MovieFor(device)) movie->SetAudio(!off);
}

void CSlideWnd::StopMovie(std::uint32_t device)
{
    if (MovieDevice* movie = MovieFor(device)) movie->Stop();
}

void CSlideWnd::CloseMovie(std::uint32_t device)
{
    MovieDevice* movie = MovieFor(device);
    if (!movie) return;
    StopMovie(device);
    if (platform::FrameTraceEnabled()) {
        const platform::MovieFrameCounts counts = movie->FrameCounts();
        platform::TraceFrames("frames " + m_movieName + " rendered=" + std::to_string(counts.rendered) +
                        " painted=" + std::to_string(m_nMoviePainted) + " dropped=" + std::to_string(counts.dropped));
    }
    movie->Close();
    m_pMovie.reset();
    m_nMovieDevice = 0;
    // The desktop colour where the movie was.
    if (!m_movieRect.isEmpty()) update();
    m_movieRect = QRect();
}

void CSlideWnd::CloseMovie()
{
    if (m_pMovieOpening) {
        m_pMovieOpening->Cancel();
        m_pMovieOpening.reset();
    }
    CloseMovie(m_nMovieDevice);
}

void CSlideWnd::OnMovieNotify(std::uint32_t device, MovieNotify code)
{
    // Only a movie that played to its end brings the next one; other endings leave the last
    // frame on the screen. A report that crossed the movie's closing, or the show's end, is old news.
    if (code != MovieNotify::Successful || device != m_nMovieDevice || m_bClosing) return;
    ShowNextSlide();
}

void CSlideWnd::OnMovieFrame(std::uint32_t device)
{
    m_bMovieFramePosted = false;
    if (device != m_nMovieDevice || m_movieRect.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    update(QRectF(m_movieRect.x() / ratio, m_movieRect.y() / ratio, m_movieRect.width() / ratio,
                  m_movieRect.height() / ratio)
               .toAlignedRect());
}

void CSlideWnd::PaintMovie(QPainter& painter, QRegion& background)
{
    if (!m_pMovie || m_movieRect.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    const QRectF target(m_movieRect.x() / ratio, m_movieRect.y() / ratio, m_movieRect.width() / ratio,
                        m_movieRect.height() / ratio);
    const bool painted = m_pMovie->PaintLatest([&](const platform::MovieFrame& frame) {
        // The picture as it lies in the device's memory, not copied.
        const QImage picture(frame.pixels, frame.width, frame.height, static_cast<qsizetype>(frame.stride),
                             QImage::Format_RGB32);
        // Rendered at the rectangle's size, the picture goes on pixel for pixel; one rendered
        // for an earlier size is stretched until the next comes.
        painter.drawImage(target, picture);
        if (frame.serial != m_nMovieLastSerial) {
            m_nMovieLastSerial = frame.serial;
            ++m_nMoviePainted;
        }
    });
    // Before the first picture, the desktop colour.
    if (painted) background -= target.toAlignedRect();
}
