// The movie device on libmpv. Each open movie has its own player instance and a render thread of
// its own: the player's software renderer converts and scales each picture into memory at the
// destination's size, and the window paints the latest one. No display server is involved, so
// the movie plays alike on X11, on Wayland and inside a host's window, and software rendering is
// what every machine has (no GPU is needed; at 1920 x 1080 it costs a few milliseconds a picture).

#include "movie.h"

#include "platform/file.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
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
    {"vo", "libmpv"},
    {"hwdec", "no"},
    // The pictures' conversion to RGB by libswscale's SIMD path: a 1080p picture in well under a
    // millisecond, where zimg (with its planar repacking) takes several and doubled the show's
    // CPU beside the decoding. Scaling keeps its bicubic filter.
    {"sws-allow-zimg", "no"},
    {"sws-fast", "yes"},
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

// The files whose player is being taken down. On a busy machine that may outlast the close's
// short wait without any read being stuck; an open of the same file (a folder with one movie
// plays it again at once) waits for it on the opening thread, so that the file is refused only
// when the old player really hangs.
class ClosingFiles {
public:
    void Add(const std::string& path)
    {
        std::lock_guard guard(m_lock);
        ++m_count[path];
    }
    void Remove(const std::string& path)
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_count.find(path); it != m_count.end() && --it->second == 0) m_count.erase(it);
        m_done.notify_all();
    }
    void WaitFor(const std::string& path, std::chrono::milliseconds patience)
    {
        std::unique_lock guard(m_lock);
        m_done.wait_for(guard, patience, [&] { return !m_count.contains(path); });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    std::map<std::string, int> m_count;
};

// Never destroyed: a take-down left behind may still finish while the process exits.
ClosingFiles& g_closing = *new ClosingFiles;

// How long an open waits for the same file's previous player to be taken down.
constexpr std::chrono::milliseconds kEarlierClosePatience{2000};

// A picture in memory: 4 bytes a pixel, rows and start aligned to 64 bytes for the scaler's
// fast paths.
class FrameBuffer {
public:
    // Makes room for `width` x `height`; false when the memory cannot be had.
    bool Size(std::int32_t width, std::int32_t height)
    {
        if (width == m_frame.width && height == m_frame.height && m_pixels) return true;
        const std::size_t stride = (static_cast<std::size_t>(width) * 4 + 63) / 64 * 64;
        // The renderer may write up to the end of the last row's padding.
        const std::size_t bytes = stride * static_cast<std::size_t>(height) + 64;
        m_pixels.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        m_frame = {};
        if (!m_pixels) return false;
        m_frame.pixels = m_pixels.get();
        m_frame.width = width;
        m_frame.height = height;
        m_frame.stride = stride;
        return true;
    }
    std::uint8_t* Pixels() { return m_pixels.get(); }
    MovieFrame& Frame() { return m_frame; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> m_pixels;
    MovieFrame m_frame;
};

// The render side of one player: the render context, the thread that renders each new picture
// into the back buffer and hands it to the front, and the window's frame handler. It lives until
// the player is taken down (the teardown thread holds it too).
class Renderer {
public:
    int Create(mpv_handle* player)
    {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_pContext, player, params) < 0) {
            m_pContext = nullptr;
            return MOVIE_ERR_DEVICE;
        }
        mpv_render_context_set_update_callback(
            m_pContext,
            [](void* self) {
                auto* renderer = static_cast<Renderer*>(self);
                std::lock_guard guard(renderer->m_lock);
                renderer->m_bUpdated = true;
                renderer->m_wake.notify_all();
            },
            this);
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return MOVIE_ERR_DEVICE;
        }
        return MOVIE_ERR_NONE;
    }

    void SetSize(std::int32_t width, std::int32_t height)
    {
        std::lock_guard guard(m_lock);
        m_width = width;
        m_height = height;
        m_bResized = true;
        m_wake.notify_all();
    }

    void SetFrameHandler(MovieDevice::FrameHandler handler)
    {
        std::lock_guard guard(m_lock);
        m_onFrame = std::move(handler);
    }

    bool PaintLatest(const std::function<void(const MovieFrame&)>& paint)
    {
        std::lock_guard guard(m_frameLock);
        if (m_front.Frame().serial == 0) return false;
        paint(m_front.Frame());
        return true;
    }

    std::uint64_t Rendered()
    {
        std::lock_guard guard(m_frameLock);
        return m_front.Frame().serial;
    }

    // Ends the thread and frees the context. Called on the teardown thread, after the player's
    // video has gone: the player hands over no picture any more that the thread must take.
    void Destroy()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard guard(m_lock);
                m_bQuit = true;
                m_wake.notify_all();
            }
            m_thread.join();
        }
        mpv_render_context_free(std::exchange(m_pContext, nullptr));
    }

    bool Exists() const { return m_pContext != nullptr; }

private:
    void Run();
    void Render(bool skip);

    mpv_render_context* m_pContext = nullptr;
    std::thread m_thread;

    std::mutex m_lock;  // guards the fields below against the player's threads and the window
    std::condition_variable m_wake;
    bool m_bUpdated = false;
    bool m_bResized = false;
    bool m_bQuit = false;
    std::int32_t m_width = 0;  // 0 until placed: pictures are taken from the player unseen
    std::int32_t m_height = 0;
    MovieDevice::FrameHandler m_onFrame;

    std::mutex m_frameLock;  // guards m_front against the window's painting
    FrameBuffer m_front;
    FrameBuffer m_back;  // the render thread's own
    std::uint64_t m_nSerial = 0;
};

void Renderer::Run()
{
    for (;;) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool resized = false;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_bUpdated || m_bResized || m_bQuit; });
            if (m_bQuit) return;
            m_bUpdated = false;
            resized = std::exchange(m_bResized, false);
            width = m_width;
            height = m_height;
        }
        // Every update call must be answered, and a picture the player offers must be taken
        // promptly, shown or not: the player waits for it before it goes on.
        const bool next = (mpv_render_context_update(m_pContext) & MPV_RENDER_UPDATE_FRAME) != 0;
        if (!next && !resized) continue;
        if (width <= 0 || height <= 0 || !m_back.Size(width, height)) {
            if (next) Render(true);
            continue;
        }
        Render(false);
    }
}

// Renders the player's next picture (or again the current one) into the back buffer and makes it
// the front; with `skip` only takes it from the player.
void Renderer::Render(bool skip)
{
    int skipping = 1;
    if (skip) {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skipping}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_pContext, params);
        return;
    }
    MovieFrame& frame = m_back.Frame();
    int size[2] = {frame.width, frame.height};
    std::size_t stride = frame.stride;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_back.Pixels()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(m_pContext, params) < 0) return;
    frame.serial = ++m_nSerial;
    {
        std::lock_guard guard(m_frameLock);
        std::swap(m_front, m_back);
    }
    // Under the lock, so that no call comes once the handler has been taken away.
    std::lock_guard guard(m_lock);
    if (m_onFrame) m_onFrame();
}

// Takes a player down on a thread of its own, which waits for the player's threads. The caller
// waits a moment; a player whose reader is stuck is left to finish whenever its read returns, and
// its file counts as stalled until then, so that the show does not hand it to another player
// meanwhile.
void DestroyPlayer(mpv_handle* player, std::shared_ptr<Renderer> renderer, const std::string& path)
{
    constexpr std::chrono::milliseconds kCloseWait{100};
    struct Closing {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
    };
    auto teardown = [player, renderer] {
        if (renderer && renderer->Exists()) {
            // The video goes first, while the render thread still takes pictures: a player
            // waiting to hand one over would hold up its own end by a fifth of a second.
            mpv_set_property_string(player, "vid", "no");
            renderer->Destroy();
        }
        mpv_terminate_destroy(player);
    };
    auto closing = std::make_shared<Closing>();
    g_closing.Add(path);
    if (!RunCounted([teardown, path, closing] {
            teardown();
            {
                std::lock_guard guard(closing->lock);
                if (closing->abandoned) file::ClearStalled(path);
                closing->done = true;
                closing->finished.notify_all();
            }
            g_closing.Remove(path);
        })) {
        teardown();
        g_closing.Remove(path);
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

    int Load(const std::string& path, std::chrono::milliseconds timeout);

    int SourceSize(std::int32_t& width, std::int32_t& height) override;
    int PutDestination(const MovieRect& rect) override;
    void WatchFrames(FrameHandler onFrame) override;
    bool PaintLatest(const std::function<void(const MovieFrame&)>& paint) override;
    MovieFrameCounts FrameCounts() override;
    int Play(EndHandler onEnd) override;
    int SetAudio(bool on) override;
    int Stop() override;
    void Close() override;

private:
    int MakePlayer();
    int WaitUntilLoaded(std::chrono::milliseconds timeout);
    bool HasProperty(const char* name);
    void EventLoop();
    void Report(MovieNotify code);

    std::string m_path;
    mpv_handle* m_pPlayer = nullptr;
    std::shared_ptr<Renderer> m_renderer;
    std::thread m_events;
    std::atomic<bool> m_quit{false};

    std::mutex m_lock;  // guards the two fields below against the event thread
    EndHandler m_onEnd;
    bool m_bEndPending = false;
};

int MpvMovie::Load(const std::string& path, std::chrono::milliseconds timeout)
{
    g_closing.WaitFor(path, kEarlierClosePatience);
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

    if (int error = MakePlayer()) return error;
    if (mpv_observe_property(m_pPlayer, kEofReached, "eof-reached", MPV_FORMAT_FLAG) < 0) return MOVIE_ERR_DEVICE;
    const char* command[] = {"loadfile", absolute.c_str(), nullptr};
    if (mpv_command(m_pPlayer, command) < 0) return MOVIE_ERR_DEVICE;
    if (int error = WaitUntilLoaded(timeout)) return error;
    m_events = std::thread([this] { EventLoop(); });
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
    ChooseAudioOutput(m_pPlayer);
    if (mpv_initialize(m_pPlayer) < 0) return MOVIE_ERR_DEVICE;
    // The renderer must exist before the video output starts, with the file's loading.
    m_renderer = std::make_shared<Renderer>();
    return m_renderer->Create(m_pPlayer);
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
    // Larger than any screen: the picture would take gigabytes.
    constexpr std::int32_t kMaxSide = 16384;
    constexpr std::int32_t kMaxPlace = std::numeric_limits<std::int16_t>::max();
    if (rect.width <= 0 || rect.height <= 0 || rect.width > kMaxSide || rect.height > kMaxSide ||
        rect.x < -kMaxPlace || rect.x > kMaxPlace || rect.y < -kMaxPlace || rect.y > kMaxPlace)
        return MOVIE_ERR_WINDOW;
    m_renderer->SetSize(rect.width, rect.height);
    return MOVIE_ERR_NONE;
}

void MpvMovie::WatchFrames(FrameHandler onFrame)
{
    if (m_renderer) m_renderer->SetFrameHandler(std::move(onFrame));
}

bool MpvMovie::PaintLatest(const std::function<void(const MovieFrame&)>& paint)
{
    return m_pPlayer && m_renderer && m_renderer->PaintLatest(paint);
}

MovieFrameCounts MpvMovie::FrameCounts()
{
    MovieFrameCounts counts;
    if (!m_pPlayer) return counts;
    counts.rendered = m_renderer->Rendered();
    // Pictures the output had no time to show, and pictures the decoder skipped to keep up.
    for (const char* name : {"frame-drop-count", "decoder-frame-drop-count"}) {
        std::int64_t n = 0;
        if (mpv_get_property(m_pPlayer, name, MPV_FORMAT_INT64, &n) >= 0 && n > 0) counts.dropped += n;
    }
    return counts;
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
    if (m_renderer) m_renderer->SetFrameHandler(nullptr);
    if (m_pPlayer) DestroyPlayer(std::exchange(m_pPlayer, nullptr), std::move(m_renderer), m_path);
    m_renderer.reset();
}

}  // namespace

int MoviePlayersBusy() { return g_playersBusy.load(); }

std::unique_ptr<MovieDevice> MovieDevice::Open(const std::string& path, std::chrono::milliseconds timeout, int& error)
{
    auto movie = std::make_unique<MpvMovie>();
    error = movie->Load(path, timeout);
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

std::unique_ptr<MovieOpening> MovieOpening::Start(const std::string& path, std::chrono::milliseconds timeout,
                                                  ReadyHandler ready)
{
    auto state = std::make_shared<State>();
    state->ready = std::move(ready);
    const bool started = RunCounted([state, path, timeout] {
        int error = MOVIE_ERR_NONE;
        std::unique_ptr<MovieDevice> movie = MovieDevice::Open(path, timeout, error);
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
