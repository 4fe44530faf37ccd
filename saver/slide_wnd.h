#pragma once
// The window the show runs in: it shows the slides, the caption and the movies. Where the window
// sits and what ends the show from outside is its ShowHost's (show_host.h); the full-screen window
// is a CSaverWnd. The decisions (which slide, where it goes, which input ends the show) are plain
// C++ in SlideScheduler, PlacePicture and the exit triggers; this class wires them to Qt.

#include <QBasicTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/movie/movie.h"
#include "saver/exit_triggers.h"
#include "saver/show_setup.h"
#include "slideshow/caption_panel.h"
#include "slideshow/picture_loader.h"
#include "slideshow/slide_picture.h"
#include "slideshow/slide_scheduler.h"

class QPainter;
class ShowHost;

class CSlideWnd : public QWidget, public SlideFields, protected SlideSchedulerHost {
public:
    CSlideWnd();
    ~CSlideWnd() override;

    // Reads the settings and lists the folder; false when the folder has nothing to show, after
    // saying so in a message box (`askUser`) or on standard error.
    bool SetupShow(bool askUser = true);

    // The preview: a child of the host window filling its client area, following its size, and
    // ending when the host destroys it (show_host.cpp).
    bool CreatePreview(unsigned long hostWindow);
    // The whole show, music included, inside a screen-saver host's window, which owns input and
    // activation (show_host.cpp). A folder with nothing to show leaves the window black until
    // the host ends it: a host that restarts a saver which exits would start us again and again.
    bool CreateHosted(unsigned long hostWindow);
    bool HasSlides() const { return m_setup.slides.count() > 0; }

    // Shows the next slide; false when nothing could be shown.
    bool ShowNextSlide();

    // Movie playback (slide_wnd_movie.cpp). The int results are the movie device's codes, 0 on
    // success; `device` is m_nMovieDevice, and every operation does nothing for another number.
    // StartMovie and OpenMovie only start the open: the scheduler hears how it went.
    bool StartMovie(const std::string& path) override;
    int OpenMovie(const std::string& path);
    int PlaceMovie(std::uint32_t device, bool fit, std::int32_t scale);
    int PlayMovie(std::uint32_t device);
    void SetMovieAudio(std::uint32_t device, bool off);
    void StopMovie(std::uint32_t device);
    void CloseMovie(std::uint32_t device);
    // Gives up an open in progress and closes the open movie, if any; m_nMovieDevice reads 0
    // afterwards.
    void CloseMovie();

    const ShowSetup& Setup() const { return m_setup; }
    CCaptionPanel* Panel() const { return m_pPanel; }
    bool Closing() const { return m_bClosing; }

    // What an exit trigger decided: the movie closed at once, the show's end posted.
    void Apply(const ExitDecision& decision);
    // The show's end, as a posted close: handled once, later, on the window thread.
    void PostCloseFor(std::string_view reason);
    // What destruction of the window does: close the movie, take the window off the screen and
    // end the event loop.
    virtual void OnDestroy();
    // SIGTERM, SIGINT or SIGHUP: the music stops, the movie closes, the event loop ends, now.
    void EndBySignal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    // SlideSchedulerHost
    void LoadPicture(const std::string& path) override;
    void PrefetchPicture(const std::string& path) override;
    void SetSlideTimer(std::int32_t periodMs) override;
    void KillSlideTimer() override;
    void ShowCaption(const std::string& text) override;
    void PostClose() override;

    void ConfigureScheduler();
    PictureRequest RequestFor(const std::string& path) const;
    void OnSlidePrepared(const std::shared_ptr<PreparedSlide>& slide);
    void WatchForStalls();

    ShowSetup m_setup;
    QPointer<CCaptionPanel> m_pPanel;
    CSlidePicture m_picture;
    SlideScheduler m_scheduler;
    std::unique_ptr<ShowHost> m_pHost;
    bool m_bClosing = false;
    bool m_bRefreshing = false;  // the picture on show is being prepared for a new window size

    // The movie-end notification, on the window thread.
    void OnMovieNotify(std::uint32_t device, platform::MovieNotify code);
    // The open numbered `opening` has an outcome: the movie plays, or the scheduler skips it.
    void OnMovieOpened(std::uint32_t opening);
    // The movie has rendered a new picture: its rectangle is painted again.
    void OnMovieFrame(std::uint32_t device);
    // Paints the open movie's latest picture in its rectangle, black before the first; the
    // movie's rectangle is taken out of `background`.
    void PaintMovie(QPainter& painter, QRegion& background);

private:
    platform::MovieDevice* MovieFor(std::uint32_t device) const;
    // Places, plays and (in silent mode) mutes the movie just opened.
    int PlayOpenMovie();

    std::unique_ptr<platform::MovieDevice> m_pMovie;
    std::uint32_t m_nLastMovieDevice = 0;
    std::string m_movieName;
    QRect m_movieRect;  // where the open movie is painted, in device pixels; empty until placed
    std::atomic<bool> m_bMovieFramePosted{false};  // one repaint at a time is asked for
    std::uint64_t m_nMoviePainted = 0;  // distinct pictures of the open movie painted
    std::uint64_t m_nMovieLastSerial = 0;
    std::unique_ptr<platform::MovieOpening> m_pMovieOpening;
    std::uint32_t m_nLastMovieOpening = 0;

    std::unique_ptr<PictureLoader> m_loader;
    QBasicTimer m_slideTimer;  // timer 1
    QBasicTimer m_stallTimer;  // looks for picture reads that stopped answering
    PictureRequest m_shownRequest;
    std::string m_shownDate;
    std::int64_t m_shownStamp = 0;
};

// The full-screen window: a slide window that FullScreenHost puts over the primary monitor, with
// the music playing (show_host.cpp).
class CSaverWnd : public CSlideWnd {
public:
    bool CreateFullScreen();
};
