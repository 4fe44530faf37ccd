#include "picture_loader.h"

#include "slideshow/exif_date.h"

#include <QMetaObject>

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

PictureLoader::PictureLoader(QObject* receiver, Done done)
    : m_receiver(receiver), m_done(std::move(done)), m_worker([this] { Run(); })
{
}

PictureLoader::~PictureLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void PictureLoader::Request(const PictureRequest& request)
{
    std::shared_ptr<PreparedSlide> ready;
    {
        std::lock_guard lock(m_mutex);
        if (m_ready && m_ready->request == request) {
            ready = std::move(m_ready);
            m_wanted.reset();
        } else {
            m_wanted = request;
            if (m_prefetch && !(*m_prefetch == request)) m_prefetch.reset();
        }
    }
    if (ready) {
        m_done(std::move(ready));
        return;
    }
    m_wake.notify_one();
}

void PictureLoader::Prefetch(const PictureRequest& request)
{
    {
        std::lock_guard lock(m_mutex);
        if ((m_ready && m_ready->request == request) || (m_busy && *m_busy == request)) return;
        m_prefetch = request;
    }
    m_wake.notify_one();
}

void PictureLoader::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_wanted || m_prefetch; });
        if (m_stop) return;
        PictureRequest job = m_wanted ? *m_wanted : *m_prefetch;
        if (m_prefetch && *m_prefetch == job) m_prefetch.reset();
        m_busy = job;
        lock.unlock();
        std::shared_ptr<PreparedSlide> slide = PrepareSlide(job);
        lock.lock();
        m_busy.reset();
        if (m_wanted && *m_wanted == job) {
            m_wanted.reset();
            // Queued to the window thread; dropped by Qt if the receiver is gone by then.
            QMetaObject::invokeMethod(
                m_receiver, [done = m_done, slide] { done(slide); }, Qt::QueuedConnection);
        } else {
            // A prefetch, or a wanted picture that was replaced: kept for the next request.
            m_ready = std::move(slide);
        }
    }
}
