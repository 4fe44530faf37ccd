// The movie device: which files open, the size it reports, the pictures it renders for the
// window, the end report, the sound switch, the time-out, and that closing leaves no thread
// behind and lets the same file play again at once. The device needs no display: the window
// paints what it renders (the process tests look at the screen).
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/movie/movie.h"

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <dirent.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path kMovies = GLIMMORA_MOVIE_DATA;

int ThreadCount()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// Waits until the process runs no more threads than `count` (the player's threads end a little
// after it is destroyed); false when the deadline passed first.
bool ThreadsSettleAt(int count, std::chrono::milliseconds deadline = 5s)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (ThreadCount() > count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The end reports of one play, as the window thread would receive them.
class Reports {
public:
    MovieDevice::EndHandler Handler()
    {
        return [this](MovieNotify code) {
            std::lock_guard guard(m_lock);
            m_codes.push_back(code);
            m_changed.notify_all();
        };
    }
    bool WaitForOne(std::chrono::milliseconds deadline = 10s)
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, deadline, [this] { return !m_codes.empty(); });
    }
    std::vector<MovieNotify> Codes()
    {
        std::lock_guard guard(m_lock);
        return m_codes;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<MovieNotify> m_codes;
};

// The pictures a device announces, as the window would receive them.
class Frames {
public:
    MovieDevice::FrameHandler Handler()
    {
        return [this] {
            std::lock_guard guard(m_lock);
            ++m_count;
            m_changed.notify_all();
        };
    }
    bool WaitFor(int count, std::chrono::milliseconds deadline = 10s)
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, deadline, [&] { return m_count >= count; });
    }
    int Count()
    {
        std::lock_guard guard(m_lock);
        return m_count;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

// The colour of a rendered pixel, 0xRRGGBB.
std::uint32_t PixelOf(const MovieFrame& frame, int x, int y)
{
    const std::uint8_t* p = frame.pixels + static_cast<std::size_t>(y) * frame.stride + static_cast<std::size_t>(x) * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Within `tolerance` in every channel (the clip is compressed and converted from YUV).
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 12)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

class MovieDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ThreadSanitizer starts a thread of its own with the process's first other thread, and
        // keeps it: one started and ended here puts it in the count it is compared with.
        std::thread([] {}).join();
        m_baseThreads = ThreadCount();
    }

    std::unique_ptr<MovieDevice> Open(const std::string& name, int& error,
                                      std::chrono::milliseconds timeout = kMovieOpenTimeout)
    {
        return MovieDevice::Open((kMovies / name).string(), timeout, error);
    }

    // Opens, places and plays; fails the test when any step does.
    std::unique_ptr<MovieDevice> Start(const std::string& name, const MovieRect& rect, Reports& reports)
    {
        int error = -1;
        auto movie = Open(name, error);
        EXPECT_EQ(error, MOVIE_ERR_NONE) << name;
        if (!movie) return nullptr;
        EXPECT_EQ(movie->PutDestination(rect), MOVIE_ERR_NONE);
        EXPECT_EQ(movie->Play(reports.Handler()), MOVIE_ERR_NONE);
        return movie;
    }

    ScopedEnv m_audio{"GLIMMORA_AUDIO", "null"};
    int m_baseThreads = 0;
};

TEST_F(MovieDeviceTest, OpensEveryListedContainerAndReportsItsStoredSize)
{
    for (const char* name : {"a.avi", "b.mpg", "c.wmv", "d.mov"}) {
        int error = -1;
        auto movie = Open(name, error);
        ASSERT_TRUE(movie) << name << " error " << error;
        std::int32_t w = 0, h = 0;
        EXPECT_EQ(movie->SourceSize(w, h), MOVIE_ERR_NONE) << name;
        EXPECT_EQ(w, 320) << name;
        EXPECT_EQ(h, 240) << name;
    }
}

TEST_F(MovieDeviceTest, RefusesWhatIsNotAMovieQuickly)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.avi");
    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);
    const std::vector<std::filesystem::path> files = {
        kMovies / "text.avi",     kMovies / "empty.avi",  kMovies / "playlist.avi", kMovies / "editlist.avi",
        kMovies / "missing.avi",  dir / "folder.avi",     dir / "pipe.avi",
    };
    for (const auto& file : files) {
        int error = -1;
        auto started = std::chrono::steady_clock::now();
        auto movie = MovieDevice::Open(file.string(), kMovieOpenTimeout, error);
        EXPECT_FALSE(movie) << file;
        EXPECT_EQ(error, MOVIE_ERR_CANNOT_OPEN) << file;
        // Refused on its own merits, not by the time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, kMovieOpenTimeout / 2) << file;
    }
    EXPECT_TRUE(ThreadsSettleAt(m_baseThreads));
}

TEST_F(MovieDeviceTest, FilesWithoutAUsablePictureHaveNoSourceSize)
{
    // An MPEG file with sound only, and raw frames whose header claims 60000 x 60000.
    for (const char* name : {"audio-only.mpg", "huge.avi"}) {
        int error = -1;
        auto movie = Open(name, error);
        ASSERT_TRUE(movie) << name << " error " << error;
        std::int32_t w = -1, h = -1;
        EXPECT_EQ(movie->SourceSize(w, h), MOVIE_ERR_NO_VIDEO) << name;
    }
}

TEST_F(MovieDeviceTest, PlaysToTheEndAndReportsOneSuccess)
{
    for (const char* name : {"a.avi", "truncated.avi"}) {
        Reports reports;
        auto started = std::chrono::steady_clock::now();
        auto movie = Start(name, {352, 264, 320, 240}, reports);
        ASSERT_TRUE(movie);
        ASSERT_TRUE(reports.WaitForOne()) << name;
        movie->Close();
        EXPECT_EQ(reports.Codes(), std::vector<MovieNotify>{MovieNotify::Successful}) << name;
        if (std::string(name) == "a.avi") {
            // The clip lasts one second and plays at its own pace, not as fast as it decodes.
            EXPECT_GE(std::chrono::steady_clock::now() - started, 800ms);
        }
    }
}

// The pictures come at the destination's size, the clip's colour edge to edge, one after another
// while it plays; a new destination gets the current picture again at its size, even paused.
TEST_F(MovieDeviceTest, PicturesAreRenderedAtTheDestinationsSizeEdgeToEdge)
{
    constexpr std::uint32_t kClip = 0x2080e0;
    const MovieRect rects[] = {{352, 264, 320, 240}, {0, 36, 1024, 696}, {100, 0, 201, 768}};
    for (const MovieRect& r : rects) {
        Reports reports;
        Frames frames;
        int error = -1;
        auto movie = Open("solid.avi", error);
        ASSERT_TRUE(movie);
        movie->WatchFrames(frames.Handler());
        EXPECT_FALSE(movie->PaintLatest([](const MovieFrame&) {})) << "nothing placed, nothing rendered";
        ASSERT_EQ(movie->PutDestination(r), MOVIE_ERR_NONE);
        ASSERT_EQ(movie->Play(reports.Handler()), MOVIE_ERR_NONE);
        ASSERT_TRUE(frames.WaitFor(3)) << frames.Count();
        bool painted = movie->PaintLatest([&](const MovieFrame& frame) {
            EXPECT_EQ(frame.width, r.width);
            EXPECT_EQ(frame.height, r.height);
            EXPECT_GE(frame.stride, std::size_t(r.width) * 4);
            EXPECT_GE(frame.serial, 3u);
            for (int y : {0, r.height / 2, r.height - 1})
                for (int x : {0, r.width / 2, r.width - 1})
                    EXPECT_TRUE(Near(PixelOf(frame, x, y), kClip)) << std::hex << PixelOf(frame, x, y) << std::dec
                                                                   << " at " << x << "," << y;
        });
        EXPECT_TRUE(painted);
        // Paused, then placed anew: the same picture at the new size.
        ASSERT_EQ(movie->Stop(), MOVIE_ERR_NONE);
        const int before = frames.Count();
        ASSERT_EQ(movie->PutDestination({0, 0, 64, 48}), MOVIE_ERR_NONE);
        ASSERT_TRUE(frames.WaitFor(before + 1));
        EXPECT_TRUE(WaitUntil([&] {
            int width = 0;
            movie->PaintLatest([&](const MovieFrame& frame) { width = frame.width; });
            return width == 64;
        }));
        EXPECT_GE(movie->FrameCounts().rendered, 4u);
    }
}

TEST_F(MovieDeviceTest, EmptyOrOversizedDestinationsAreRefused)
{
    int error = -1;
    auto movie = Open("a.avi", error);
    ASSERT_TRUE(movie);
    for (const MovieRect& r : {MovieRect{0, 0, 0, 240}, MovieRect{0, 0, 320, 0}, MovieRect{0, 0, -5, 240},
                               MovieRect{0, 0, 70000, 240}, MovieRect{40000, 0, 320, 240}}) {
        EXPECT_EQ(movie->PutDestination(r), MOVIE_ERR_WINDOW) << r.x << " " << r.width << "x" << r.height;
    }
}

TEST_F(MovieDeviceTest, CloseEndsThePlayAndLeavesNoThreadNoWindowAndNoReport)
{
    Reports reports;
    Frames frames;
    auto movie = Start("solid.avi", {0, 0, 1024, 768}, reports);
    ASSERT_TRUE(movie);
    movie->WatchFrames(frames.Handler());
    ASSERT_TRUE(frames.WaitFor(2));
    EXPECT_GT(ThreadCount(), m_baseThreads);
    movie->Close();
    const int announced = frames.Count();
    EXPECT_TRUE(reports.Codes().empty());
    EXPECT_FALSE(movie->PaintLatest([](const MovieFrame&) {}));
    EXPECT_TRUE(ThreadsSettleAt(m_baseThreads)) << ThreadCount() << " threads, " << m_baseThreads << " before";
    movie->Close();  // a second close does nothing
    int w = 0, h = 0;
    EXPECT_EQ(movie->SourceSize(w, h), MOVIE_ERR_NOT_OPEN);
    EXPECT_EQ(movie->Play(reports.Handler()), MOVIE_ERR_NOT_OPEN);
    EXPECT_EQ(frames.Count(), announced) << "a picture announced after the close";
}

// A folder with one movie plays it again as soon as it ends: taking a playing player down must
// leave its file free for the next one at once, however busy the machine (a slow take-down is
// waited for by the next open, not taken for a stuck read).
TEST_F(MovieDeviceTest, AMovieClosedWhilePlayingOpensAgainAtOnce)
{
    const std::string path = (kMovies / "solid.avi").string();
    for (int round = 0; round < 3; ++round) {
        Reports reports;
        Frames frames;
        auto movie = Start("solid.avi", {0, 0, 1024, 768}, reports);
        ASSERT_TRUE(movie) << round;
        movie->WatchFrames(frames.Handler());
        ASSERT_TRUE(frames.WaitFor(2)) << round;
        movie->Close();
        int error = -1;
        auto again = Open("solid.avi", error);
        EXPECT_TRUE(again) << round << " error " << error;
        EXPECT_FALSE(file::IsStalled(path)) << round;
    }
    EXPECT_TRUE(WaitUntil([] { return MoviePlayersBusy() == 0; }));
}

TEST_F(MovieDeviceTest, AnOpenThatDoesNotFinishInTimeFailsAndCleansUp)
{
    int error = -1;
    auto started = std::chrono::steady_clock::now();
    auto movie = Open("a.avi", error, 1ms);
    EXPECT_FALSE(movie);
    EXPECT_EQ(error, MOVIE_ERR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(ThreadsSettleAt(m_baseThreads));
}

// An open on its own thread: the outcome is handed over once; one given up calls nothing and
// leaves neither a player, a thread nor a window behind, whenever it is given up.
TEST_F(MovieDeviceTest, AnOpenOnItsOwnThreadHandsOverItsOutcomeOnceOrNothingWhenCancelled)
{
    std::mutex lock;
    std::condition_variable called;
    int calls = 0;
    auto ready = [&] {
        std::lock_guard guard(lock);
        ++calls;
        called.notify_all();
    };
    auto opening = MovieOpening::Start((kMovies / "a.avi").string(), kMovieOpenTimeout, ready);
    ASSERT_TRUE(opening);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(called.wait_for(guard, 10s, [&] { return calls > 0; }));
    }
    int error = -1;
    std::unique_ptr<MovieDevice> movie = opening->Take(error);
    ASSERT_TRUE(movie);
    EXPECT_EQ(error, MOVIE_ERR_NONE);
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(movie->SourceSize(w, h), MOVIE_ERR_NONE);
    EXPECT_GT(w, 0);
    EXPECT_FALSE(opening->Take(error));
    EXPECT_EQ(error, MOVIE_ERR_NOT_OPEN);
    movie->Close();

    auto failing = MovieOpening::Start((kMovies / "text.avi").string(), kMovieOpenTimeout, ready);
    ASSERT_TRUE(failing);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(called.wait_for(guard, 10s, [&] { return calls > 1; }));
    }
    EXPECT_FALSE(failing->Take(error));
    EXPECT_EQ(error, MOVIE_ERR_CANNOT_OPEN);

    // Given up at once (long before the player has started), and given up after the outcome
    // came but before anyone took it.
    for (bool waitForIt : {false, true}) {
        const int before = calls;
        auto dropped = MovieOpening::Start((kMovies / "a.avi").string(), kMovieOpenTimeout, ready);
        ASSERT_TRUE(dropped);
        if (waitForIt) {
            std::unique_lock guard(lock);
            ASSERT_TRUE(called.wait_for(guard, 10s, [&] { return calls > before; }));
        }
        dropped->Cancel();
        EXPECT_FALSE(dropped->Take(error));
        EXPECT_TRUE(WaitUntil([] { return MoviePlayersBusy() == 0; }, 10s)) << waitForIt;
        std::lock_guard guard(lock);
        EXPECT_EQ(calls, before + (waitForIt ? 1 : 0)) << waitForIt;
    }
    EXPECT_TRUE(ThreadsSettleAt(m_baseThreads));
}

// The samples of the one sound file written into `dir` (what follows the "data" chunk's header).
std::string MovieSamples(const TempDir& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string wav = ReadWholeFile(entry.path());
        std::size_t at = wav.find("data", 12);
        return at == std::string::npos ? std::string() : wav.substr(at + 8);
    }
    return {};
}

// Switched off before the play starts and again after it, as the show's silent mode does: once
// after the start alone would let the first samples out on a slow machine.
TEST_F(MovieDeviceTest, SoundSwitchedOffAroundThePlaysStartIsSilentThroughout)
{
    for (bool off : {false, true}) {
        TempDir dir;
        ScopedEnv audio("GLIMMORA_AUDIO", "wav:" + dir.path().string());
        Reports reports;
        int error = -1;
        auto movie = Open("a.avi", error);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->PutDestination({0, 0, 320, 240}), MOVIE_ERR_NONE);
        if (off) {
            ASSERT_EQ(movie->SetAudio(false), MOVIE_ERR_NONE);
        }
        ASSERT_EQ(movie->Play(reports.Handler()), MOVIE_ERR_NONE);
        if (off) {
            ASSERT_EQ(movie->SetAudio(false), MOVIE_ERR_NONE);
        }
        ASSERT_TRUE(reports.WaitForOne());
        movie->Close();
        // The player writes the last of its sound as it is taken down, on a thread of its own.
        ASSERT_TRUE(WaitUntil([] { return MoviePlayersBusy() == 0; }));
        // a.avi's tone is 8-bit mono at 8000 Hz: one second of samples around 128.
        std::string samples = MovieSamples(dir);
        ASSERT_GT(samples.size(), 7000u);
        bool silent = samples.find_first_not_of('\x80') == std::string::npos;
        EXPECT_EQ(silent, off);
    }
}

}  // namespace
