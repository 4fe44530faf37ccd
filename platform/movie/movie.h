#pragma once
// The movie device: what the show needs of a movie player, in the manner of a media-control
// device. One object is one open movie. It renders its pictures into memory, scaled to the
// destination rectangle, and the window paints the latest one itself: the same way on X11, on
// Wayland and inside a host's window, and under anything else the window draws (the caption).
//
// Threads: every member is called on the thread that owns the window (the window thread). The
// end of a play and each new picture are reported on threads of the device's own, through the
// handlers given to Play() and WatchFrames(); a handler must only hand the news over to the
// window thread (post an event), never call back into the device. After Close() (or the
// destructor) returns, the device calls no handler again and paints nothing; its player is
// taken down on a thread of its own (MoviePlayersBusy).
//
// Sound: the device that GLIMMORA_AUDIO names, as for the music: ALSA's "default" when unset or
// "alsa", "alsa:NAME", "null"; with "wav:DIR" each opened movie writes its sound, in its own
// format, to DIR/movie-0001.wav, DIR/movie-0002.wav, ... (the music's files are numbered apart).
//
// Units: sizes and rectangles are in the window's device pixels; times in milliseconds.
// Results: 0 is success, otherwise one of the MOVIE_ERR_ codes; nothing throws.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum MovieError : int {
    MOVIE_ERR_NONE = 0,
    MOVIE_ERR_CANNOT_OPEN = 1,  // not a movie we can read: missing, empty, damaged, not a regular file
    MOVIE_ERR_TIMEOUT = 2,      // loading did not finish within the time-out
    MOVIE_ERR_NO_VIDEO = 3,     // the file has no picture: there is no source size to place
    MOVIE_ERR_WINDOW = 4,       // the destination rectangle is empty or larger than any screen
    MOVIE_ERR_DEVICE = 5,       // the player could not be created, or it refused a command
    MOVIE_ERR_NOT_OPEN = 6,     // the device is already closed
};

// How a play ended. Only Successful means "played to its end"; a stop reports nothing.
enum class MovieNotify { Successful, Failure };

struct MovieRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const MovieRect&) const = default;
};

// One rendered picture: `width` x `height` pixels of 4 bytes, in memory order blue, green, red
// and one unused byte (QImage::Format_RGB32 on a little-endian machine), rows `stride` bytes
// apart. `serial` counts the pictures the device has rendered, from 1.
struct MovieFrame {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;
    std::uint64_t serial = 0;
};

// How many pictures a play rendered and how many its player dropped (decoded too late to be
// shown, or thrown away by the decoder to catch up).
struct MovieFrameCounts {
    std::uint64_t rendered = 0;
    std::int64_t dropped = 0;
};

// How long an open may take before it counts as failed.
inline constexpr std::chrono::milliseconds kMovieOpenTimeout{5000};

// Players still being opened on their own thread (MovieOpening) or destroyed (normally none once
// Close has returned; a player whose reader is stuck in a file system that stopped answering may
// stay so until the process ends).
int MoviePlayersBusy();

class MovieDevice {
public:
    using EndHandler = std::function<void(MovieNotify)>;
    using FrameHandler = std::function<void()>;

    // Opens the file and waits until it is loaded and its first picture decoded, at most
    // `timeout`. The movie is paused on its first frame and renders nothing until
    // PutDestination(). Only regular files are opened, and only as movies: a playlist, an archive
    // or any other file that would lead the player to further files or addresses is refused.
    // A file whose previous player is still being taken down is opened once that is done.
    // On failure returns null and sets `error`.
    static std::unique_ptr<MovieDevice> Open(const std::string& path, std::chrono::milliseconds timeout, int& error);

    virtual ~MovieDevice() = default;

    // The size of the picture as stored in the file (before any scaling). MOVIE_ERR_NO_VIDEO when
    // the file has no video stream, or the size is unknown.
    virtual int SourceSize(std::int32_t& width, std::int32_t& height) = 0;

    // Renders the pictures at the size of this rectangle of the window (stretched to it exactly),
    // the current one at once. The rectangle must not be empty nor larger than 16384 pixels a side.
    // Where it lies is the window's business: it paints the pictures there.
    virtual int PutDestination(const MovieRect& rect) = 0;

    // From now on each newly rendered picture calls `onFrame` (on the render thread).
    virtual void WatchFrames(FrameHandler onFrame) = 0;

    // Calls `paint` with the latest rendered picture, which stays valid and unchanged during the
    // call; false (and no call) before the first one. Keep the call short: the next picture
    // waits for it.
    virtual bool PaintLatest(const std::function<void(const MovieFrame&)>& paint) = 0;

    // The counts of the play so far.
    virtual MovieFrameCounts FrameCounts() = 0;

    // Plays from the current position to the end. When the end is reached the handler is called
    // once with Successful; a playback error calls it with Failure. The last frame stays shown.
    // A movie that already stands at its end reports Successful at once, on the calling thread.
    virtual int Play(EndHandler onEnd) = 0;

    // Switches the sound of every channel off (on = false) or back on.
    virtual int SetAudio(bool on) = 0;

    // Pauses where it is; a pending end report is dropped.
    virtual int Stop() = 0;

    // Stops and ends the player. Safe to call twice. Never waits long for a player stuck in a
    // read: that one is left behind (MoviePlayersBusy) and its file counts as stalled until it
    // has ended.
    virtual void Close() = 0;
};

// An open that runs on a thread of its own, so that a movie whose reads are slow, or stop half
// way, never holds up the window thread: it stays free for the input that ends the show.
// `ready` is called once, on the opening thread, when the outcome can be taken; like the end
// handler it must only hand the news over to the window thread. The object itself belongs to the
// window thread.
class MovieOpening {
public:
    using ReadyHandler = std::function<void()>;

    // Starts opening as MovieDevice::Open does. Null when no thread could be started.
    static std::unique_ptr<MovieOpening> Start(const std::string& path, std::chrono::milliseconds timeout,
                                               ReadyHandler ready);

    // Cancels (see Cancel).
    ~MovieOpening();
    MovieOpening(const MovieOpening&) = delete;
    MovieOpening& operator=(const MovieOpening&) = delete;

    // The outcome once `ready` has been called: the open device, or null with `error` set.
    // Before that, after Cancel or a second time: null with MOVIE_ERR_NOT_OPEN.
    std::unique_ptr<MovieDevice> Take(int& error);

    // Gives the open up without waiting for it: once this returns, no `ready` call is running or
    // will come, and a device it opens, or opened and nobody took, is closed away from the caller.
    void Cancel();

    struct State;

private:
    explicit MovieOpening(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

}  // namespace platform
