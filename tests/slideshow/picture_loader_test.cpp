// The picture loader's workers: prefetched pictures answer at once, others through the event
// queue, a replaced request is never answered, and nothing outlives the loader.
#include "slideshow/picture_loader.h"
#include "tests/support/bitmaps.h"
#include "tests/support/encoded_pictures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

class Loader : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::vector<std::string> answers;  // "name ok" or "name failed"

    PictureRequest Ask(const std::string& name) const
    {
        return PictureRequest{(dir / name).string(), QSize(640, 480), 96};
    }
    PictureLoader::Done Record()
    {
        return [this](std::shared_ptr<PreparedSlide> slide) {
            std::string name = slide->request.path.substr(slide->request.path.rfind('/') + 1);
            answers.push_back(name + (slide->ok ? " ok" : " failed"));
        };
    }
    // Waits for an answer while looking for stalls, as the show's window does.
    bool FirstAnswerWatchingStalls(PictureLoader& loader, std::chrono::milliseconds patience)
    {
        return QTest::qWaitFor([&] {
            loader.CheckStalls(patience);
            return !answers.empty();
        }, 10000);
    }
    // Workers outlive their loader while they finish a job; none outlives the test.
    void TearDown() override { EXPECT_TRUE(PictureLoader::WaitForWorkers(std::chrono::seconds(20))); }
    void SetUp() override
    {
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) dir.Write(name, testing_support::SolidBmp(800, 600, 0x336699));
        dir.Write("bad.bmp", "BM but not a bitmap");
    }
};

TEST_F(Loader, APrefetchedPictureIsAnsweredFromWithinTheRequest)
{
    QObject receiver;
    PictureLoader loader(&receiver, Record());
    loader.Prefetch(Ask("b.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.IsPrepared(Ask("b.bmp")); }, 10000));
    EXPECT_TRUE(answers.empty());
    loader.Request(Ask("b.bmp"));
    EXPECT_EQ(answers, std::vector<std::string>{"b.bmp ok"});
    EXPECT_FALSE(loader.IsPrepared(Ask("b.bmp")));
    // Prepared for another window size it is another picture.
    loader.Prefetch(Ask("c.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.IsPrepared(Ask("c.bmp")); }, 10000));
    PictureRequest smaller = Ask("c.bmp");
    smaller.client = QSize(320, 240);
    loader.Request(smaller);
    EXPECT_EQ(answers.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
}

TEST_F(Loader, OtherPicturesAreAnsweredLaterOnTheReceiversThreadFailuresToo)
{
    QObject receiver;
    PictureLoader loader(&receiver, Record());
    loader.Request(Ask("a.bmp"));
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }, 10000));
    loader.Request(Ask("bad.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
    loader.Request(Ask("missing.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 10000));
    EXPECT_EQ(answers, (std::vector<std::string>{"a.bmp ok", "bad.bmp failed", "missing.bmp failed"}));
}

TEST_F(Loader, OnlyTheLatestRequestIsAnsweredAndAPrefetchInFlightServesIt)
{
    QObject receiver;
    PictureLoader loader(&receiver, Record());
    loader.Request(Ask("a.bmp"));
    loader.Request(Ask("c.bmp"));
    // a was replaced before it was answered: only c is answered. Asked for again, a is answered
    // exactly once, whether its first preparation was under way, done, or never started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, std::vector<std::string>{"c.bmp ok"});
    loader.Request(Ask("a.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, (std::vector<std::string>{"c.bmp ok", "a.bmp ok"}));

    // A request for a picture being prefetched is answered once, when it is done.
    answers.clear();
    loader.Prefetch(Ask("b.bmp"));
    loader.Request(Ask("b.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, std::vector<std::string>{"b.bmp ok"});
    EXPECT_FALSE(loader.IsPrepared(Ask("b.bmp")));
}

TEST_F(Loader, NothingIsAnsweredOnceTheLoaderAndItsReceiverAreGone)
{
    {
        auto receiver = std::make_unique<QObject>();
        PictureLoader loader(receiver.get(), Record());
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) loader.Prefetch(Ask(name));
        loader.Request(Ask("a.bmp"));
        // The loader goes first, then its receiver, with answers possibly queued.
    }
    // An answer queued for the receiver went with it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
}

// Holds the jobs of "stuck" pictures as a read that never returns would, until released.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void Wait()
    {
        std::unique_lock guard(lock);
        opened.wait(guard, [&] { return open; });
    }
    void Open()
    {
        std::lock_guard guard(lock);
        open = true;
        opened.notify_all();
    }
};

PictureLoader::Job StuckOn(std::shared_ptr<Gate> gate, std::string name)
{
    return [gate, name](const PictureRequest& request, std::atomic<std::int64_t>& progress) {
        if (request.path.ends_with(name)) gate->Wait();
        return PrepareSlide(request, &progress);
    };
}

TEST_F(Loader, AStuckReadIsAnsweredAsFailedAndTheOtherPicturesStillLoad)
{
    auto gate = std::make_shared<Gate>();
    {
        QObject receiver;
        // One worker: only a replacement can load anything after the stuck one.
        PictureLoader loader(&receiver, Record(), 1, StuckOn(gate, "/a.bmp"));
        loader.Request(Ask("a.bmp"));
        ASSERT_TRUE(FirstAnswerWatchingStalls(loader, 50ms));
        EXPECT_EQ(answers, std::vector<std::string>{"a.bmp failed"});
        loader.Request(Ask("b.bmp"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
        // Asked for again while its reader still hangs, it fails at once rather than tying up another worker.
        loader.Request(Ask("a.bmp"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 10000));
        EXPECT_EQ(answers, (std::vector<std::string>{"a.bmp failed", "b.bmp ok", "a.bmp failed"}));
        EXPECT_EQ(loader.CheckStalls(50ms), 0ms) << "nothing is left to watch";
        // The loader goes while its stuck worker hangs: nothing waits for it.
    }
    EXPECT_GT(PictureLoader::WorkersAlive(), 0);
    gate->Open();
    EXPECT_TRUE(PictureLoader::WaitForWorkers(10s));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 3u);
}

TEST_F(Loader, ASlowDecodeIsNoStall)
{
    QObject receiver;
    PictureLoader loader(&receiver, Record(), 1, [](const PictureRequest& request, std::atomic<std::int64_t>& progress) {
        auto slide = PrepareSlide(request, &progress);
        std::this_thread::sleep_for(1s);  // the file is in memory; only the decode is slow
        return slide;
    });
    loader.Request(Ask("c.bmp"));
    // A patience well short of the decode, yet longer than a busy machine keeps a thread waiting
    // between the job's start and its read.
    ASSERT_TRUE(FirstAnswerWatchingStalls(loader, 150ms));
    EXPECT_EQ(answers, std::vector<std::string>{"c.bmp ok"});
}

}  // namespace

TEST_F(Loader, TheDateTakenIsReadFromTheExifBlockOfEveryFormat)
{
    const auto png = dir / "source.png";
    ASSERT_TRUE(testing_support::DrawQuarters(png, 64, 32));
    const std::string date = "2025:07:14 10:20:30";
    ASSERT_TRUE(testing_support::MakeExifFile(dir / "date.exif", 0, date));
    // The Exif block: PNG eXIf, WebP EXIF chunk, TIFF's own directory, the HEIF Exif item (written
    // by exiftool and by avifenc), JPEG XL's Exif box, and JPEG's APP1 as before.
    for (const char* name : {"a.png", "a.webp", "a.tif", "a.heic", "a.jxl", "a.jpg"}) {
        ASSERT_TRUE(testing_support::EncodePicture(png, dir / name)) << name;
        ASSERT_TRUE(testing_support::WriteExif(dir / name, 0, date)) << name;
    }
    ASSERT_TRUE(testing_support::EncodePicture(png, dir / "a.avif", "--exif " + testing_support::Quoted(dir / "date.exif")));
    ASSERT_TRUE(testing_support::EncodePicture(png, dir / "none.avif"));
    const std::pair<const char*, std::string> cases[] = {
        {"a.png", date}, {"a.webp", date}, {"a.tif", date}, {"a.heic", date}, {"a.avif", date},
        {"a.jxl", date}, {"a.jpg", date}, {"none.avif", ""}, {"source.png", ""},
    };
    for (const auto& [name, expected] : cases) {
        auto slide = PrepareSlide(Ask(name));
        EXPECT_TRUE(slide->ok) << name;
        EXPECT_EQ(slide->date, expected) << name;
    }
}
