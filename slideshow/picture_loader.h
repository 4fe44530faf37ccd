#pragma once
// Loads pictures on a worker thread so that the window thread never waits for a decode: reads
// the file, its Exif date and its header, places it in the window and renders it at exactly that
// size. One picture is wanted at a time (the slide the show waits for); one more may be
// prefetched (the slide after it), so that in sequential order the next tick finds it ready.
//
// Threads: Request, Prefetch and the destructor are called on the window thread; `done` runs
// there too, either later through the receiver's event queue or at once from within Request
// when the prefetched picture is ready. Between requests the worker sleeps on a condition.

#include <QObject>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

    PictureLoader(QObject* receiver, Done done);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // The picture the show waits for; replaces an earlier wanted one that has not been answered.
    void Request(const PictureRequest& request);
    // The picture that will probably be wanted next.
    void Prefetch(const PictureRequest& request);

private:
    void Run();

    QObject* m_receiver;
    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<PictureRequest> m_wanted;
    std::optional<PictureRequest> m_prefetch;
    std::optional<PictureRequest> m_busy;
    std::shared_ptr<PreparedSlide> m_ready;  // a finished prefetch, not yet asked for
    bool m_stop = false;
    std::thread m_worker;
};
