#pragma once
// Loads pictures on worker threads so that the window thread never waits for a decode: reads
// the file, its Exif date and its header, places it in the window and renders it at exactly that
// size. One picture is wanted at a time (the slide the show waits for); the next ones may be
// prefetched, so that in sequential order the next tick finds its picture ready. Two workers
// (one per core of a two-core machine) keep a fast pace with photos that take longer to decode
// than one interval.
//
// A file whose read stops answering (a stalled network share) must not hold up the show:
// CheckStalls, called by the window while loads are pending, gives up on every job whose read
// has not moved on for the patience given, puts a fresh worker in its place and answers the
// wanted picture, if that was the stuck one, as failed. The stuck worker is left to the kernel;
// when its read ever returns it drops its work and ends.
//
// Threads: Request, Prefetch, CheckStalls and the destructor are called on the window thread;
// `done` runs there too, either later through the receiver's event queue or at once from within
// Request (a prefetched picture) or CheckStalls (a stuck one). Between requests the workers sleep
// on a condition. The workers share their state with the loader and outlive it when they must:
// the destructor never waits for them, and nothing is answered once it has run.

#include <QObject>
#include <QSize>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
    std::int64_t stamp = 0;  // the file's stamp (platform::file::FileStamp) when it was read
    CSlidePicture picture;   // loaded, and prepared for its placement rectangle
    SlideRect placement;
};

// A job's read progress: the steady clock's count when its file read last moved on, or
// kReadFinished once the file is in memory (decoding is never taken for a stall).
inline constexpr std::int64_t kReadFinished = INT64_MAX;

// The whole job of one picture, on whatever thread calls it: one read of the file, then the Exif
// date and the picture from those bytes.
std::shared_ptr<PreparedSlide> PrepareSlide(const PictureRequest& request,
                                            std::atomic<std::int64_t>* progress = nullptr);

class PictureLoader {
public:
    using Done = std::function<void(std::shared_ptr<PreparedSlide>)>;
    // What a worker does with a request; PrepareSlide unless a test gives another.
    using Job = std::function<std::shared_ptr<PreparedSlide>(const PictureRequest&, std::atomic<std::int64_t>&)>;

    // At most this many pictures wait prefetched or queued for prefetch.
    static constexpr std::size_t kPrefetchDepth = 3;

    PictureLoader(QObject* receiver, Done done, unsigned workers = 2, Job job = {});
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // The picture the show waits for; replaces an earlier wanted one that has not been answered.
    void Request(const PictureRequest& request);
    // A picture that will probably be wanted soon, in the order they are expected.
    void Prefetch(const PictureRequest& request);

    // True when the picture is prepared and waits to be asked for (any thread).
    bool IsPrepared(const PictureRequest& request);

    // Gives up on every job whose read has not moved on for `patience` (see above). Returns how
    // long until the next check is due, zero when nothing is being read or waited for.
    std::chrono::milliseconds CheckStalls(std::chrono::milliseconds patience);

    // Worker threads of all loaders that have not ended yet, the stuck ones included.
    static int WorkersAlive();
    // Waits at most `bound` for WorkersAlive() to reach 0; true when it did.
    static bool WaitForWorkers(std::chrono::milliseconds bound);

    // Shared by the loader and its workers.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
