#include "picture_loader.h"

#include "slideshow/exif_date.h"

#include <QMetaObject>

#include <algorithm>

std::shared_ptr<PreparedSlide> PrepareSlide(const PictureRequest& request)
{
    auto slide = std::make_shared<PreparedSlide>();
    slide->request = request;
    slide->date = ReadExifDate(request.path);
    if (!slide->picture.Load(request.path)) return slide;
    slide->placement = PlacePicture(request.client.width(), request.client.height(),
                                    slide->picture.GetPixelWidth(request.dpi),
                                    slide->picture.GetPixelHeight(request.dpi));
    slide->ok = slide->picture.Prepare(slide->placement.width, slide->placement.height);
    if (!slide->ok) slide->picture.Release();
    return slide;
}

PictureLoader::PictureLoader(QObject* receiver, Done done, unsigned workers)
    : m_receiver(receiver), m_done(std::move(done))
{
    for (unsigned i = 0; i < std::max(1u, workers); ++i) m_workers.emplace_back([this] { Run(); });
}

PictureLoader::~PictureLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

bool PictureLoader::Busy(const PictureRequest& request) const
{
    return std::find(m_busy.begin(), m_busy.end(), request) != m_busy.end();
}

bool PictureLoader::Known(const PictureRequest& request) const
{
    if (Busy(request) || (m_wanted && *m_wanted == request)) return true;
    if (std::find(m_prefetch.begin(), m_prefetch.end(), request) != m_prefetch.end()) return true;
    return std::any_of(m_ready.begin(), m_ready.end(), [&](const auto& slide) { return slide->request == request; });
}

void PictureLoader::Request(const PictureRequest& request)
{
    std::shared_ptr<PreparedSlide> ready;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_ready.begin(), m_ready.end(),
                                  [&](const auto& slide) { return slide->request == request; });
        if (found != m_ready.end()) {
            ready = std::move(*found);
            m_ready.erase(found);
            m_wanted.reset();
        } else {
            m_wanted = request;
            std::erase(m_prefetch, request);
        }
    }
    if (ready) {
        m_done(std::move(ready));
        return;
    }
    m_wake.notify_all();
}

void PictureLoader::Prefetch(const PictureRequest& request)
{
    {
        std::lock_guard lock(m_mutex);
        if (Known(request)) return;
        m_prefetch.push_back(request);
        while (m_prefetch.size() > kPrefetchDepth) m_prefetch.pop_front();
    }
    m_wake.notify_all();
}

bool PictureLoader::IsPrepared(const PictureRequest& request)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_ready.begin(), m_ready.end(), [&](const auto& slide) { return slide->request == request; });
}

void PictureLoader::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto wantedIsFree = [this] { return m_wanted && !Busy(*m_wanted); };
        m_wake.wait(lock, [&] { return m_stop || wantedIsFree() || !m_prefetch.empty(); });
        if (m_stop) return;
        PictureRequest job;
        if (wantedIsFree()) {
            job = *m_wanted;
        } else {
            job = m_prefetch.front();
            m_prefetch.pop_front();
        }
        m_busy.push_back(job);
        lock.unlock();
        std::shared_ptr<PreparedSlide> slide = PrepareSlide(job);
        lock.lock();
        m_busy.erase(std::find(m_busy.begin(), m_busy.end(), job));
        if (m_wanted && *m_wanted == job) {
            m_wanted.reset();
            // Queued to the window thread; dropped by Qt if the receiver is gone by then.
            QMetaObject::invokeMethod(
                m_receiver, [done = m_done, slide] { done(slide); }, Qt::QueuedConnection);
        } else {
            // A prefetch, or a wanted picture that was replaced: kept for a later request.
            m_ready.push_back(std::move(slide));
            while (m_ready.size() > kPrefetchDepth + 1) m_ready.pop_front();
        }
    }
}
