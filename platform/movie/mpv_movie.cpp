// The movie device on libmpv. Each open movie has its own player instance and its own child
// window inside the show's window: the child is the destination rectangle, and the player
// stretches the picture over it, so placing the movie is moving that one window.

#include "movie.h"

#include "platform/file.h"

#include <mpv/client.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

constexpr std::uint64_t kEofReached = 1;  // reply id of the observed "eof-reached" property

// True for the news that the movie stands at its end.
bool IsEndFlag(const mpv_event* event)
{
    if (event->event_id != MPV_EVENT_PROPERTY_CHANGE || event->reply_userdata != kEofReached) return false;
    auto* property = static_cast<const mpv_event_property*>(event->data);
    return property->format == MPV_FORMAT_FLAG && *static_cast<const int*>(property->data) != 0;
}

// The player must not read anything the user did not put in the folder, start no script, take no
// keys or clicks (they belong to the show's exit triggers) and keep the screen saver alone.
// The main demuxer is libavformat's, never the player's own playlist, archive or edit-list
// readers, and libavformat may open nothing but local files (no addresses from a playlist).
constexpr std::pair<const char*, const char*> kPlayerOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"terminal", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"cursor-autohide", "always"},
    {"stop-screensaver", "no"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"keepaspect", "no"},
    {"osd-level", "0"},
    {"vo", "x11"},
    {"hwdec", "no"},
    {"audio-display", "no"},
    {"audio-fallback-to-null", "yes"},
    {"sid", "no"},
    {"autoload-files", "no"},
    {"demuxer", "lavf"},
    {"demuxer-lavf-o", "protocol_whitelist=file"},
    {"resume-playback", "no"},
};

// The sound device of the movies follows GLIMMORA_AUDIO as the music's does.
void ChooseAudioOutput(mpv_handle* player)
{
    const char* choice = std::getenv("GLIMMORA_AUDIO");
    std::string_view value = choice ? choice : "";
    if (value.empty() || value == "alsa") {
        mpv_set_option_string(player, "ao", "alsa");
    } else if (value.starts_with("alsa:")) {
        mpv_set_option_string(player, "ao", "alsa");
        std::string device = "alsa/" + std::string(value.substr(5));
        mpv_set_option_string(player, "audio-device", device.c_str());
    } else if (value.starts_with("wav:")) {
        // Each movie opened writes its own file beside the music's, named movie-0001.wav and on.
        static std::atomic<int> opened{0};
        char name[32];
        std::snprintf(name, sizeof name, "/movie-%04d.wav", ++opened);
        std::string file = std::string(value.substr(4)) + name;
        mpv_set_option_string(player, "ao", "pcm");
        mpv_set_option_string(player, "ao-pcm-file", file.c_str());
    } else {
        mpv_set_option_string(player, "ao", "null");
    }
}

// Players being opened on a thread of their own, or whose destruction has not finished: their
// threads may be stuck in a read of a file system that stopped answering.
std::atomic<int> g_playersBusy{0};

// Runs `work` on a detached thread, counted among the busy players until it returns. False when
// no thread could be had (`work` is then destroyed unrun).
template <typename Work>
bool RunCounted(Work work)
{
    ++g_playersBusy;
    try {
        std::thread([work = std::move(work)]() mutable {
            work();
            --g_playersBusy;
        }).detach();
        return true;
    } catch (const std::system_error&) {
        --g_playersBusy;
        return false;
    }
}

// Destroys a player on a thread of its own, which waits for the player's threads (its window
// inside ours goes with it). The caller waits a moment; a player whose reader is stuck is left to
// finish whenever its read returns, and its file counts as stalled until then, so that the show
// does not hand it to another player meanwhile.
void DestroyPlayer(mpv_handle* player, const std::string& path)
{
    constexpr std::chrono::milliseconds kCloseWait{100};
    struct Closing {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
    };
    auto closing = std::make_shared<Closing>();
    if (!RunCounted([player, path, closing] {
            mpv_terminate_destroy(player);
            std::lock_guard guard(closing->lock);
            if (closing->abandoned) file::ClearStalled(path);
            closing->done = true;
            closing->finished.notify_all();
        })) {
        mpv_terminate_destroy(player);
        return;
    }
    std::unique_lock guard(closing->lock);
    if (!closing->finished.wait_for(guard, kCloseWait, [&] { return closing->done; })) {
        closing->abandoned = true;
        file::MarkStalled(path);
    }
}

class MpvMovie final : public MovieDevice {
public:
    ~MpvMovie() override { Close(); }

    int Load(const std::string& path, unsigned long parentWindow, std::chrono::milliseconds timeout);

    int SourceSize(std::int32_t& width, std::int32_t& height) override;
    int PutDestination(const MovieRect& rect) override;
    int Play(EndHandler onEnd) override;
    int SetAudio(bool on) override;
    int Stop() override;
    void Close() override;

private:
    int MakeWindow(unsigned long parentWindow);
    int MakePlayer();
    int WaitUntilLoaded(std::chrono::milliseconds timeout);
    bool HasProperty(const char* name);
    void EventLoop();
    void Report(MovieNotify code);

    std::string m_path;
    xcb_connection_t* m_pConnection = nullptr;
    xcb_window_t m_window = 0;
    mpv_handle* m_pPlayer = nullptr;
    std::thread m_events;
    std::atomic<bool> m_quit{false};

    std::mutex m_lock;  // guards the two fields below against the event thread
    EndHandler m_onEnd;
    bool m_bEndPending = false;
};

int MpvMovie::Load(const std::string& path, unsigned long parentWindow, std::chrono::milliseconds timeout)
{
    // Only a regular, non-empty file is a movie; a pipe or device could block the player forever,
    // and a file whose first read does not come back (a stalled share) would block it in a read.
    struct stat info {};
    int fd = file::OpenResponsive(path, file::kOpenPatience, &info);
    if (fd < 0) return MOVIE_ERR_CANNOT_OPEN;
    ::close(fd);
    if (info.st_size == 0) return MOVIE_ERR_CANNOT_OPEN;
    m_path = path;
    // An absolute path is always a local file to the player, never an address.
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).string();
    if (ec || absolute.empty() || absolute[0] != '/') return MOVIE_ERR_CANNOT_OPEN;

    if (int error = MakeWindow(parentWindow)) return error;
    if (int error = MakePlayer()) return error;
    if (mpv_observe_property(m_pPlayer, kEofReached, "eof-reached", MPV_FORMAT_FLAG) < 0) return MOVIE_ERR_DEVICE;
    const char* command[] = {"loadfile", absolute.c_str(), nullptr};
    if (mpv_command(m_pPlayer, command) < 0) return MOVIE_ERR_DEVICE;
    if (int error = WaitUntilLoaded(timeout)) return error;
    m_events = std::thread([this] { EventLoop(); });
    return MOVIE_ERR_NONE;
}

int MpvMovie::MakeWindow(unsigned long parentWindow)
{
    if (parentWindow == 0 || parentWindow > std::numeric_limits<xcb_window_t>::max()) return MOVIE_ERR_WINDOW;
    m_pConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_pConnection)) return MOVIE_ERR_WINDOW;
    // 1 x 1 and black until the destination is known. It is mapped from the start: the player
    // draws nothing into a window that was not viewable when its output began.
    xcb_window_t window = xcb_generate_id(m_pConnection);
    const std::uint32_t values[] = {0};
    xcb_void_cookie_t made = xcb_create_window_checked(
        m_pConnection, XCB_COPY_FROM_PARENT, window, static_cast<xcb_window_t>(parentWindow), 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    if (xcb_generic_error_t* error = xcb_request_check(m_pConnection, made)) {
        std::free(error);
        return MOVIE_ERR_WINDOW;
    }
    m_window = window;
    xcb_map_window(m_pConnection, window);
    xcb_flush(m_pConnection);
    return MOVIE_ERR_NONE;
}

int MpvMovie::MakePlayer()
{
    // The player refuses to start under any numeric locale but "C" (the toolkit sets the user's).
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || std::strcmp(numeric, "C") != 0) std::setlocale(LC_NUMERIC, "C");

    m_pPlayer = mpv_create();
    if (!m_pPlayer) return MOVIE_ERR_DEVICE;
    for (const auto& [name, value] : kPlayerOptions) {
        if (mpv_set_option_string(m_pPlayer, name, value) < 0) return MOVIE_ERR_DEVICE;
    }
    std::int64_t wid = m_window;
    if (mpv_set_option(m_pPlayer, "wid", MPV_FORMAT_INT64, &wid) < 0) return MOVIE_ERR_DEVICE;
    ChooseAudioOutput(m_pPlayer);
    if (mpv_initialize(m_pPlayer) < 0) return MOVIE_ERR_DEVICE;
    return MOVIE_ERR_NONE;
}

// Waits for the file to load and, when it has a video stream, for its first picture: only then
// is the picture's size known for every container.
int MpvMovie::WaitUntilLoaded(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool loaded = false;
    for (;;) {
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return MOVIE_ERR_TIMEOUT;
        mpv_event* event = mpv_wait_event(m_pPlayer, left);
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            loaded = true;
            if (!HasProperty("current-tracks/video")) return MOVIE_ERR_NONE;  // sound only
            if (HasProperty("width")) return MOVIE_ERR_NONE;
            break;
        case MPV_EVENT_VIDEO_RECONFIG:
            if (loaded && HasProperty("width")) return MOVIE_ERR_NONE;
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            // The end came before any picture could be decoded: open, but without a picture.
            if (loaded && IsEndFlag(event)) return MOVIE_ERR_NONE;
            break;
        case MPV_EVENT_END_FILE:
        case MPV_EVENT_SHUTDOWN:
            return MOVIE_ERR_CANNOT_OPEN;
        default:
            break;  // MPV_EVENT_NONE: the wait timed out; the loop checks the deadline
        }
    }
}

bool MpvMovie::HasProperty(const char* name)
{
    mpv_node node;
    if (mpv_get_property(m_pPlayer, name, MPV_FORMAT_NODE, &node) < 0) return false;
    mpv_free_node_contents(&node);
    return true;
}

void MpvMovie::EventLoop()
{
    while (!m_quit.load()) {
        mpv_event* event = mpv_wait_event(m_pPlayer, -1);
        switch (event->event_id) {
        case MPV_EVENT_SHUTDOWN:
            return;
        case MPV_EVENT_PROPERTY_CHANGE:
            if (IsEndFlag(event)) Report(MovieNotify::Successful);
            break;
        case MPV_EVENT_END_FILE: {
            auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR) Report(MovieNotify::Failure);
            break;
        }
        default:
            break;
        }
    }
}

// Calls the handler once per play, outside the lock so that it may take its time.
void MpvMovie::Report(MovieNotify code)
{
    EndHandler handler;
    {
        std::lock_guard guard(m_lock);
        if (!m_bEndPending) return;
        m_bEndPending = false;
        handler = m_onEnd;
    }
    if (handler) handler(code);
}

int MpvMovie::SourceSize(std::int32_t& width, std::int32_t& height)
{
    if (!m_pPlayer) return MOVIE_ERR_NOT_OPEN;
    std::int64_t w = 0;
    std::int64_t h = 0;
    // The size of the decoded picture, before any scaling (known since the open).
    if (mpv_get_property(m_pPlayer, "width", MPV_FORMAT_INT64, &w) < 0 ||
        mpv_get_property(m_pPlayer, "height", MPV_FORMAT_INT64, &h) < 0)
        return MOVIE_ERR_NO_VIDEO;
    if (w < 0 || h < 0 || w > std::numeric_limits<std::int32_t>::max() || h > std::numeric_limits<std::int32_t>::max())
        return MOVIE_ERR_NO_VIDEO;
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return MOVIE_ERR_NONE;
}

int MpvMovie::PutDestination(const MovieRect& rect)
{
    if (!m_pPlayer) return MOVIE_ERR_NOT_OPEN;
    // X11 coordinates are 16-bit.
    constexpr std::int32_t kMax = std::numeric_limits<std::int16_t>::max();
    if (rect.width <= 0 || rect.height <= 0 || rect.width > kMax || rect.height > kMax || rect.x < -kMax ||
        rect.x > kMax || rect.y < -kMax || rect.y > kMax)
        return MOVIE_ERR_WINDOW;
    const std::uint32_t geometry[] = {static_cast<std::uint32_t>(rect.x), static_cast<std::uint32_t>(rect.y),
                                      static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)};
    xcb_void_cookie_t moved = xcb_configure_window_checked(
        m_pConnection, m_window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, geometry);
    xcb_void_cookie_t mapped = xcb_map_window_checked(m_pConnection, m_window);
    xcb_generic_error_t* moveError = xcb_request_check(m_pConnection, moved);
    xcb_generic_error_t* mapError = xcb_request_check(m_pConnection, mapped);
    bool failed = moveError || mapError;
    std::free(moveError);
    std::free(mapError);
    return failed ? MOVIE_ERR_WINDOW : MOVIE_ERR_NONE;
}

int MpvMovie::Play(EndHandler onEnd)
{
    if (!m_pPlayer) return MOVIE_ERR_NOT_OPEN;
    {
        std::lock_guard guard(m_lock);
        m_onEnd = std::move(onEnd);
        m_bEndPending = true;
    }
    int paused = 0;
    if (mpv_set_property(m_pPlayer, "pause", MPV_FORMAT_FLAG, &paused) < 0) {
        std::lock_guard guard(m_lock);
        m_bEndPending = false;
        return MOVIE_ERR_DEVICE;
    }
    // Already at the end (the file held nothing more to show): no change will come to report.
    int atEnd = 0;
    if (mpv_get_property(m_pPlayer, "eof-reached", MPV_FORMAT_FLAG, &atEnd) >= 0 && atEnd)
        Report(MovieNotify::Successful);
    return MOVIE_ERR_NONE;
}

int MpvMovie::SetAudio(bool on)
{
    if (!m_pPlayer) return MOVIE_ERR_NOT_OPEN;
    int mute = on ? 0 : 1;
    return mpv_set_property(m_pPlayer, "mute", MPV_FORMAT_FLAG, &mute) < 0 ? MOVIE_ERR_DEVICE : MOVIE_ERR_NONE;
}

int MpvMovie::Stop()
{
    if (!m_pPlayer) return MOVIE_ERR_NOT_OPEN;
    {
        std::lock_guard guard(m_lock);
        m_bEndPending = false;
    }
    int paused = 1;
    return mpv_set_property(m_pPlayer, "pause", MPV_FORMAT_FLAG, &paused) < 0 ? MOVIE_ERR_DEVICE : MOVIE_ERR_NONE;
}

void MpvMovie::Close()
{
    {
        std::lock_guard guard(m_lock);
        m_bEndPending = false;
        m_onEnd = nullptr;
    }
    if (m_events.joinable()) {
        m_quit.store(true);
        mpv_wakeup(m_pPlayer);
        m_events.join();
    }
    if (m_pPlayer) DestroyPlayer(std::exchange(m_pPlayer, nullptr), m_path);
    if (m_pConnection) {
        // The parent may already be gone with its children; an error here changes nothing.
        if (m_window) xcb_destroy_window(m_pConnection, m_window);
        xcb_flush(m_pConnection);
        xcb_disconnect(m_pConnection);
        m_pConnection = nullptr;
        m_window = 0;
    }
}

}  // namespace

int MoviePlayersBusy() { return g_playersBusy.load(); }

std::unique_ptr<MovieDevice> MovieDevice::Open(const std::string& path, unsigned long parentWindow,
                                               std::chrono::milliseconds timeout, int& error)
{
    auto movie = std::make_unique<MpvMovie>();
    error = movie->Load(path, parentWindow, timeout);
    if (error != MOVIE_ERR_NONE) return nullptr;
    return movie;
}

struct MovieOpening::State {
    std::mutex lock;
    ReadyHandler ready;
    std::unique_ptr<MovieDevice> movie;
    int error = MOVIE_ERR_NOT_OPEN;
    bool done = false;
    bool cancelled = false;
};

namespace {

// Closes a device on a thread of its own: closing waits a moment for the player's threads, and
// the caller may be the window on its way out.
void CloseAway(std::unique_ptr<MovieDevice> movie)
{
    if (!movie) return;
    // Without a thread the device goes with the function unrun, and its destructor closes it.
    RunCounted([movie = std::shared_ptr<MovieDevice>(std::move(movie))] { movie->Close(); });
}

}  // namespace

std::unique_ptr<MovieOpening> MovieOpening::Start(const std::string& path, unsigned long parentWindow,
                                                  std::chrono::milliseconds timeout, ReadyHandler ready)
{
    auto state = std::make_shared<State>();
    state->ready = std::move(ready);
    const bool started = RunCounted([state, path, parentWindow, timeout] {
        int error = MOVIE_ERR_NONE;
        std::unique_ptr<MovieDevice> movie = MovieDevice::Open(path, parentWindow, timeout, error);
        std::lock_guard guard(state->lock);
        if (state->cancelled) return;  // opened for nobody: closed on the way out, here
        state->movie = std::move(movie);
        state->error = error;
        state->done = true;
        // Under the lock, so that Cancel() on return knows no call is running.
        if (state->ready) state->ready();
    });
    if (!started) return nullptr;
    return std::unique_ptr<MovieOpening>(new MovieOpening(std::move(state)));
}

MovieOpening::~MovieOpening() { Cancel(); }

std::unique_ptr<MovieDevice> MovieOpening::Take(int& error)
{
    std::lock_guard guard(m_state->lock);
    if (!m_state->done || m_state->cancelled) {
        error = MOVIE_ERR_NOT_OPEN;
        return nullptr;
    }
    error = std::exchange(m_state->error, MOVIE_ERR_NOT_OPEN);
    m_state->done = false;
    return std::move(m_state->movie);
}

void MovieOpening::Cancel()
{
    std::unique_ptr<MovieDevice> untaken;
    {
        std::lock_guard guard(m_state->lock);
        m_state->cancelled = true;
        m_state->ready = nullptr;
        untaken = std::move(m_state->movie);
    }
    CloseAway(std::move(untaken));
}

}  // namespace platform
