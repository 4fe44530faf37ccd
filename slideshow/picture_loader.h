#pragma once
// Loads pictures on worker threads so that the window thread never waits for a decode: reads
// the file, its Exif date and its header, places it in the window and renders it at exactly that
// size. One picture is wanted at a time (the slide the show waits for); the next ones may be
// prefetched, so that in sequential order the next tick finds its picture ready. Two workers
// (one per core of a two-core machine) keep a fast pace with photos that take longer to decode
// than one interval.
//
// Threads: Request, Prefetch and the destructor are called on the window thread; `done` runs
// there too, either later through the receiver's event queue or at once from within Request
// when the prefetched picture is ready. Between requests the workers sleep on a condition.

#include <QObject>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "slideshow/slide_picture.h"

struct PictureRequest {
    std::string path;
    QSize client;          // the window's client size the picture is placed in
    std::int32_t dpi = 96; // the screen's logical dots per inch
    friend bool operator==(const PictureRequest&, const PictureRequest&) = default;
};

struct PreparedSlide {
    PictureRequest request;
    bool ok = false;
    std::string date;        // the Exif date, "" when none
    CSlidePicture picture;   // loaded, and prepared for its placement rectangle
    SlideRect placement;
};

// The whole job of one picture, on whatever thread calls it.
std::shared_ptr<PreparedSlide> PrepareSlide(const PictureRequest& request);

class PictureLoader {
public:
    using Done = std::function<void(std::shared_ptr<PreparedSlide>)>;

    // At most this many pictures wait prefetched or queued for prefetch.
    static constexpr std::size_t kPrefetchDepth = 2;

    PictureLoader(QObject* receiver, Done done, unsigned workers = 2);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // The picture the show waits for; replaces an earlier wanted one that has not been answered.
    void Request(const PictureRequest& request);
    // A picture that will probably be wanted soon, in the order they are expected.
    void Prefetch(const PictureRequest& request);

    // True when the picture is prepared and waits to be asked for (any thread).
    bool IsPrepared(const PictureRequest& request);

private:
    void Run();
    bool Busy(const PictureRequest& request) const;
    bool Known(const PictureRequest& request) const;

    QObject* m_receiver;
    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<PictureRequest> m_wanted;
    std::deque<PictureRequest> m_prefetch;                // waiting for a worker, oldest first
    std::vector<PictureRequest> m_busy;                   // being prepared
    std::deque<std::shared_ptr<PreparedSlide>> m_ready;   // prepared, not yet asked for
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};
