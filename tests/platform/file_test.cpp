#include "platform/file.h"
#include "tests/support/stall_fs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace file = platform::file;

namespace {

TEST(FolderSearch, PatternsMatchWholeNamesIgnoringCase)
{
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"*.jpg", "x.JPG", true},      {"*.jpg", "x.jpg.bak", false}, {"*.jpg", ".jpg", true},
        {"*.WAV", "song.wav", true},   {"*.mp3", "a.mp3x", false},    {"a?c", "abc", true},
        {"a?c", "ac", false},          {"*", "", true},               {"*.jpeg", "x.jpg", false},
        {"*a*b*c", "xxaybzzc", true},  {"*a*b*c", "xxaybzzcd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(FolderSearch, ReadsEntriesWithTimesAndListsSubFolders)
{
    testing_support::TempDir dir;
    dir.Write("a.jpg", "x");
    std::filesystem::create_directory(dir / "dir.jpg");
    timeval times[2] = {{1000000000, 0}, {1000000000, 500000}};
    ASSERT_EQ(::utimes((dir / "a.jpg").c_str(), times), 0);

    std::vector<file::DirEntry> entries;
    ASSERT_TRUE(file::ReadFolder(dir.path().string(), entries));
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        if (e.name == "a.jpg") EXPECT_EQ(e.lastWriteTime, (1000000000ull + 11644473600ull) * 10000000ull + 5000000ull);
        else EXPECT_EQ(e.name, "dir.jpg");
    }
}

TEST(FolderSearch, AFolderThatCannotBeOpenedGivesNothing)
{
    testing_support::TempDir dir;
    auto plain = dir.Write("plain.txt", "x");
    std::vector<file::DirEntry> entries{{"stale", 1}};
    EXPECT_FALSE(file::ReadFolder("", entries));
    EXPECT_FALSE(file::ReadFolder((dir / "missing").string(), entries));
    EXPECT_FALSE(file::ReadFolder(plain.string(), entries));
    EXPECT_TRUE(entries.empty());
}

TEST(FolderSearch, JoinPathAddsOneSeparator)
{
    EXPECT_EQ(file::JoinPath("/a", "b.jpg"), "/a/b.jpg");
    EXPECT_EQ(file::JoinPath("/a/", "b.jpg"), "/a/b.jpg");
    EXPECT_EQ(file::JoinPath("/", "b.jpg"), "/b.jpg");
}

// Media that must never block: a FIFO named like a picture, a folder, a missing name, a regular
// file, through each way of opening. A FIFO without a writer would block a plain open() for ever.
TEST(MediaFiles, OnlyRegularFilesOpenAndNothingBlocks)
{
    testing_support::TempDir dir;
    dir.Write("a.bmp", "BM123");
    dir.Write("empty.bmp", "");
    ASSERT_EQ(::mkfifo((dir / "b.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "d.jpg");
    struct Case { const char* name; bool opens; bool readsWhole; };
    const Case cases[] = {
        {"a.bmp", true, true}, {"empty.bmp", true, false}, {"b.jpg", false, false},
        {"d.jpg", false, false}, {"missing.jpg", false, false},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        struct stat st {};
        int fd = file::OpenRegularFile(path, &st);
        EXPECT_EQ(fd >= 0, c.opens) << c.name;
        if (fd >= 0) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.name;
            ::close(fd);
        }
        fd = file::OpenResponsive(path, std::chrono::seconds(5));
        EXPECT_EQ(fd >= 0, c.opens) << c.name;
        if (fd >= 0) ::close(fd);
        std::string bytes;
        EXPECT_EQ(file::ReadWholeFile(path, 100, bytes), c.readsWhole) << c.name;
        EXPECT_EQ(bytes, c.readsWhole ? "BM123" : "") << c.name;
    }
    std::string bytes;
    EXPECT_FALSE(file::ReadWholeFile((dir / "a.bmp").string(), 4, bytes)) << "larger than the limit";
}

TEST(MediaFiles, AReadThatNeverReturnsIsLeftBehindAndTheFileCountsAsStalled)
{
    std::string path;
    {
        testing_support::StallFs fs({{"b.jpg", 4000}});
        ASSERT_TRUE(fs.ok());
        path = (fs / "b.jpg").string();
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(file::OpenResponsive(path, std::chrono::milliseconds(200)), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_TRUE(file::IsStalled(path));
        // While its reader hangs the file is not opened again, nor read: no second stuck thread.
        started = std::chrono::steady_clock::now();
        EXPECT_EQ(file::OpenResponsive(path, std::chrono::seconds(10)), -1);
        std::string bytes;
        EXPECT_FALSE(file::ReadWholeFile(path, 1 << 20, bytes));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
    // The file system has gone: the hung read failed, and its reader cleared the mark.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (file::IsStalled(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(file::IsStalled(path));
}

}  // namespace
