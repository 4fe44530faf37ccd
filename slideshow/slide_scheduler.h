#pragma once
// The slide scheduler: what the show displays next. It walks the slide list in turn or from a
// random start, skips files that cannot be shown, ends the show when none can, composes the
// caption and draws the random number the music controller also reads (LastRandomDraw).
//
// Plain C++: the window gives it the picture loader, the timer, the caption panel, the movie
// player and the close request through SlideSchedulerHost, so a test can drive every decision.
// Pictures load asynchronously: LoadPicture starts a load, and the window answers with
// PictureLoaded or PictureFailed (possibly from within LoadPicture, when the picture was prefetched).
// Movies open the same way: StartMovie, then MovieStarted or MovieFailed.
// Everything runs on the window thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "slideshow/media_list.h"

// The slide window's fields that the scheduler and the exit triggers work on.
struct SlideFields {
    std::int32_t m_nExitMask = 7;
    std::uint32_t m_nMovieDevice = 0;
    std::int32_t m_nIndex = 0;
    std::int32_t m_nPictureCount = 0;
    std::int32_t m_nMovieCount = 0;
    struct Point {
        std::int32_t x;
        std::int32_t y;
    } m_ptFirstMouse{-1, -1};
};

class SlideSchedulerHost {
public:
    virtual ~SlideSchedulerHost() = default;
    // Starts loading the picture; the answer comes through PictureLoaded or PictureFailed.
    virtual void LoadPicture(const std::string& path) = 0;
    // A hint: a picture that will most likely be asked for soon (called in the expected order).
    virtual void PrefetchPicture(const std::string& path) = 0;
    // Starts opening the movie; the answer comes through MovieStarted or MovieFailed (possibly
    // from within). False: it failed at once, and no answer follows.
    virtual bool StartMovie(const std::string& path) = 0;
    // Timer 1: (re)started with the period, or stopped.
    virtual void SetSlideTimer(std::int32_t periodMs) = 0;
    virtual void KillSlideTimer() = 0;
    // Replaces the caption panel by a new one with this text (in the code page of the names).
    virtual void ShowCaption(const std::string& text) = 0;
    // Ends the show as a posted close does.
    virtual void PostClose() = 0;
};

struct SlideShowConfig {
    const MediaList* slides = nullptr;
    std::string folder;
    std::int32_t sequence = 0;    // Sequence1: 3 is random
    std::int32_t panel = 0;       // non-zero: a caption for every slide
    std::int32_t intervalMs = 100;
    platform::text::CodePage codePage = platform::text::CodePage::Utf8;
    std::string dateTag;          // the tag in the user's language; empty: DateTag(codePage)
};

class SlideScheduler {
public:
    // How many pictures in turn are announced to the host after each shown one.
    static constexpr int kPrefetchAhead = 3;

    SlideScheduler(SlideFields& fields, SlideSchedulerHost& host) : m_fields(fields), m_host(host) {}

    void Configure(SlideShowConfig config) { m_config = std::move(config); }

    // Shows the next slide. False when nothing could be shown (the show then ends). In picture
    // mode the picture may still be loading on return; its outcome comes later.
    bool ShowNextSlide();

    // Timer 1 fired: the next picture, unless one is still loading.
    void OnSlideTimer();

    // The answers for the picture asked for last. `date` is its Exif date ("" when none).
    void PictureLoaded(const std::string& date);
    void PictureFailed();

    bool Loading() const { return m_loading; }

    // The answers for the movie asked for last: it plays, or it cannot be played.
    void MovieStarted();
    void MovieFailed();

private:
    std::string PathOf(std::int32_t index) const;
    const std::string& NameOf(std::int32_t index) const;
    // Asks for the movie at the index, skipping those that fail at once.
    void StartMovieInTurn();
    // Skips the movie at the index; false when every one has been tried and the show ended.
    bool SkipMovie();

    SlideFields& m_fields;
    SlideSchedulerHost& m_host;
    SlideShowConfig m_config;
    std::int32_t m_tries = 0;
    bool m_loading = false;
    bool m_movieStarting = false;
    bool m_ended = false;
};

// ((n + 1) * draw) / 32768 in 32-bit arithmetic, 0 when that reaches n, n - 1 when negative.
std::int32_t RandomStartIndex(std::int32_t count, std::int32_t draw);

// The tag between a picture's name and its date: a full-width space, "date taken", a colon.
std::string_view DateTag(platform::text::CodePage cp);

// A picture's caption: the name without its first "." and the (at most) three characters after
// it, then the tag (DateTag(cp) when none is given) and the date when there is one.
std::string PictureCaption(std::string_view name, std::string_view date, platform::text::CodePage cp,
                           std::string_view tag = {});
