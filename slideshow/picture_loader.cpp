#include "picture_loader.h"

#include "platform/file.h"
#include "platform/picture/picture.h"
#include "slideshow/exif_date.h"

#include <QMetaObject>

#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// The largest read buffer a worker keeps between slides: a 48 MP camera JPEG fits.
constexpr std::size_t kKeptReadBuffer = std::size_t(32) << 20;
}  // namespace

std::shared_ptr<PreparedSlide> PrepareSlide(const PictureRequest& request, std::atomic<std::int64_t>* progress)
{
    auto slide = std::make_shared<PreparedSlide>();
    slide->request = request;
    // One open and one read for the date and the picture: a file is touched once per slide. The
    // buffer stays with the thread from slide to slide: fresh pages for every photo cost more
    // (a fault per page) than the decode's own work on them.
    thread_local std::string bytes;
    // A camera's photo fits what is kept; an outsized file's buffer is given back.
    auto giveBackOutsized = [] {
        if (bytes.capacity() > kKeptReadBuffer) std::string().swap(bytes);
    };
    struct stat info {};
    bool read =
        platform::file::ReadWholeFile(request.path, platform::picture::kMaxPictureFileBytes, bytes, progress, &info);
    if (progress) progress->store(kReadFinished);
    if (!read) {
        giveBackOutsized();
        return slide;
    }
    // Taken from the file read, so that the window thread never has to look at it.
    slide->stamp = platform::file::FileStamp(info);
    // The picture reads the bytes in place: no second copy of the file. It lets go of them below,
    // before the next read reuses them.
    if (!slide->picture.LoadFromBytes(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        giveBackOutsized();
        return slide;
    }
    const platform::picture::Picture& picture = *slide->picture.picture();
    if (picture.format() == platform::picture::Format::Jpeg) {
        // A JPEG's date is found where it always was, from the start of the file.
        slide->date = ReadExifDateFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } else if (!picture.exif().empty()) {
        slide->date = ReadExifDateFromTiff(reinterpret_cast<const std::uint8_t*>(picture.exif().data()),
                                           picture.exif().size());
    }
    slide->placement = PlacePicture(request.client.width(), request.client.height(),
                                    slide->picture.GetPixelWidth(request.dpi),
                                    slide->picture.GetPixelHeight(request.dpi));
    slide->ok = slide->picture.Prepare(slide->placement.width, slide->placement.height);
    if (slide->ok) slide->picture.DropSource();
    else slide->picture.Release();
    giveBackOutsized();
    // The decode's large buffers are free now; glibc keeps them in the worker's arena unless asked
    // to give them back, and two workers' arenas would double the show's memory.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return slide;
}

namespace {

// The count of live workers; never destroyed, as a worker left behind may end while the process
// is ending.
struct AliveCount {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};

AliveCount& Alive()
{
    static auto* alive = new AliveCount;
    return *alive;
}

struct BusyJob {
    PictureRequest request;
    std::atomic<std::int64_t> progress{platform::file::SteadyNow()};
    bool abandoned = false;  // given up on: its worker ends when the read returns
};

}  // namespace

struct PictureLoader::State {
    QObject* receiver = nullptr;
    Done done;
    Job job;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<PictureRequest> wanted;
    std::deque<PictureRequest> prefetch;                 // waiting for a worker, oldest first
    std::vector<std::shared_ptr<BusyJob>> busy;          // being prepared
    std::deque<std::shared_ptr<PreparedSlide>> ready;    // prepared, not yet asked for
    bool stop = false;

    bool Busy(const PictureRequest& request) const
    {
        return std::any_of(busy.begin(), busy.end(), [&](const auto& job) { return job->request == request; });
    }
    bool Known(const PictureRequest& request) const
    {
        if (Busy(request) || (wanted && *wanted == request)) return true;
        if (std::find(prefetch.begin(), prefetch.end(), request) != prefetch.end()) return true;
        return std::any_of(ready.begin(), ready.end(), [&](const auto& slide) { return slide->request == request; });
    }
};

namespace {

void RunWorker(const std::shared_ptr<PictureLoader::State>& state);

bool StartWorker(const std::shared_ptr<PictureLoader::State>& state)
{
    {
        std::lock_guard lock(Alive().lock);
        ++Alive().count;
    }
    try {
        std::thread([state] { RunWorker(state); }).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard lock(Alive().lock);
        --Alive().count;
        return false;
    }
}

void RunWorker(const std::shared_ptr<PictureLoader::State>& state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        auto wantedIsFree = [&] { return state->wanted && !state->Busy(*state->wanted); };
        state->wake.wait(lock, [&] { return state->stop || wantedIsFree() || !state->prefetch.empty(); });
        if (state->stop) break;
        auto job = std::make_shared<BusyJob>();
        if (wantedIsFree()) {
            job->request = *state->wanted;
        } else {
            job->request = state->prefetch.front();
            state->prefetch.pop_front();
        }
        state->busy.push_back(job);
        lock.unlock();
        std::shared_ptr<PreparedSlide> slide;
        if (platform::file::IsStalled(job->request.path)) {
            // Its earlier reader still hangs: failed at once, no second thread stuck on it.
            slide = std::make_shared<PreparedSlide>();
            slide->request = job->request;
        } else {
            slide = state->job(job->request, job->progress);
        }
        lock.lock();
        if (job->abandoned) {
            // Another worker has taken this one's place; the file may be tried again.
            platform::file::ClearStalled(job->request.path);
            break;
        }
        std::erase(state->busy, job);
        if (state->stop) break;
        if (state->wanted && *state->wanted == job->request) {
            state->wanted.reset();
            // Queued to the window thread; dropped by Qt if the receiver is gone by then.
            QMetaObject::invokeMethod(
                state->receiver, [done = state->done, slide] { done(slide); }, Qt::QueuedConnection);
        } else {
            // A prefetch, or a wanted picture that was replaced: kept for a later request.
            state->ready.push_back(std::move(slide));
            while (state->ready.size() > PictureLoader::kPrefetchDepth + 1) state->ready.pop_front();
        }
    }
    lock.unlock();
    std::lock_guard alive(Alive().lock);
    --Alive().count;
    Alive().changed.notify_all();
}

}  // namespace

PictureLoader::PictureLoader(QObject* receiver, Done done, unsigned workers, Job job)
    : m_state(std::make_shared<State>())
{
    m_state->receiver = receiver;
    m_state->done = std::move(done);
    m_state->job = job ? std::move(job) : Job([](const PictureRequest& request, std::atomic<std::int64_t>& progress) {
        return PrepareSlide(request, &progress);
    });
    for (unsigned i = 0; i < std::max(1u, workers); ++i) StartWorker(m_state);
}

PictureLoader::~PictureLoader()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
}

void PictureLoader::Request(const PictureRequest& request)
{
    std::shared_ptr<PreparedSlide> ready;
    {
        std::lock_guard lock(m_state->mutex);
        auto& slides = m_state->ready;
        auto found = std::find_if(slides.begin(), slides.end(), [&](const auto& slide) { return slide->request == request; });
        if (found != slides.end()) {
            ready = std::move(*found);
            slides.erase(found);
            m_state->wanted.reset();
        } else {
            m_state->wanted = request;
            std::erase(m_state->prefetch, request);
        }
    }
    if (ready) {
        m_state->done(std::move(ready));
        return;
    }
    m_state->wake.notify_all();
}

void PictureLoader::Prefetch(const PictureRequest& request)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->Known(request)) return;
        m_state->prefetch.push_back(request);
        while (m_state->prefetch.size() > kPrefetchDepth) m_state->prefetch.pop_front();
    }
    m_state->wake.notify_all();
}

bool PictureLoader::IsPrepared(const PictureRequest& request)
{
    std::lock_guard lock(m_state->mutex);
    return std::any_of(m_state->ready.begin(), m_state->ready.end(),
                       [&](const auto& slide) { return slide->request == request; });
}

std::chrono::milliseconds PictureLoader::CheckStalls(std::chrono::milliseconds patience)
{
    using std::chrono::milliseconds;
    const std::int64_t now = platform::file::SteadyNow();
    const std::int64_t limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(patience).count();
    std::int64_t nextDue = limit;
    std::shared_ptr<PreparedSlide> failed;
    int replacements = 0;
    bool waiting;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto it = m_state->busy.begin(); it != m_state->busy.end();) {
            BusyJob& job = **it;
            const std::int64_t last = job.progress.load();
            if (last == kReadFinished || now - last < limit) {
                if (last != kReadFinished) nextDue = std::min(nextDue, limit - (now - last));
                ++it;
                continue;
            }
            job.abandoned = true;
            platform::file::MarkStalled(job.request.path);
            if (m_state->wanted && *m_state->wanted == job.request) {
                m_state->wanted.reset();
                failed = std::make_shared<PreparedSlide>();
                failed->request = job.request;
            }
            ++replacements;
            it = m_state->busy.erase(it);
        }
        waiting = m_state->wanted.has_value() || !m_state->busy.empty();
    }
    for (int i = 0; i < replacements; ++i) StartWorker(m_state);
    if (failed) m_state->done(std::move(failed));
    if (!waiting && !failed) return milliseconds(0);
    auto due = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::duration(nextDue));
    return std::max(due, milliseconds(1));
}

int PictureLoader::WorkersAlive()
{
    std::lock_guard lock(Alive().lock);
    return Alive().count;
}

bool PictureLoader::WaitForWorkers(std::chrono::milliseconds bound)
{
    std::unique_lock lock(Alive().lock);
    return Alive().changed.wait_for(lock, bound, [] { return Alive().count == 0; });
}
