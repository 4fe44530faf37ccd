#include "platform/file.h"
#include "tests/support/stall_fs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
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

// The show's workers keep one buffer from file to file: each read must give exactly that file,
// whether it is larger or smaller than the last, and a larger one must not double the buffer.
TEST(MediaFiles, AKeptBufferReadsEachFileExactly)
{
    testing_support::TempDir dir;
    const std::size_t sizes[] = {3 << 20, 1 << 20, 5, (3 << 20) + 7, (5 << 20) + 1};
    std::string kept;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        largest = std::max(largest, sizes[i]);
        std::string content(sizes[i], '\0');
        for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>('a' + (k * 7 + i) % 26);
        const std::string name = std::to_string(i) + ".jpg";
        dir.Write(name, content);
        std::atomic<std::int64_t> progress{0};
        ASSERT_TRUE(file::ReadWholeFile((dir / name).string(), 64 << 20, kept, &progress)) << sizes[i];
        EXPECT_TRUE(kept == content) << "file of " << sizes[i] << " bytes read as " << kept.size();
        EXPECT_GT(progress.load(), 0) << sizes[i];
        EXPECT_LT(kept.capacity(), largest + (1 << 20)) << "grown, not replaced: " << sizes[i];
    }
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

// Threads of this process, the ones stuck in the kernel included.
int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// A share that stops answering even to stat, reached through links in a local folder (as photo
// folders often are) and directly: a stat with a deadline, the listing of a folder with such an
// entry, and a folder that is itself such an entry all come back; the stuck looks are left behind,
// one thread each, and the paths count as stalled until those looks return. Asked again, nothing
// is looked at twice.
TEST(MediaFiles, LooksThatNeverReturnAreLeftBehindAndThePathsCountAsStalled)
{
    using namespace std::chrono_literals;
    // ThreadSanitizer's own thread starts with the first thread of ours: it belongs in the base.
    std::thread([] {}).join();
    const int base = ThreadCount();
    testing_support::TempDir dir;
    std::string linked, direct, deadFolder;
    {
        testing_support::StallFs fs({{"b.jpg", 4000}, {"d", 10}}, testing_support::StallFs::Stats::HangOnCue);
        ASSERT_TRUE(fs.ok());
        dir.Write("a.jpg", "x");
        timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimes((dir / "a.jpg").c_str(), times), 0);
        std::filesystem::create_symlink(fs / "b.jpg", dir / "b.jpg");
        dir.Write("c.jpg", "yz");
        linked = (dir / "b.jpg").string();
        direct = (fs / "b.jpg").string();
        deadFolder = (fs / "d").string();

        struct stat st {};
        ASSERT_TRUE(file::StatResponsive((dir / "c.jpg").string(), 5s, st));
        EXPECT_EQ(st.st_size, 2);
        EXPECT_FALSE(file::StatResponsive((dir / "missing.jpg").string(), 5s, st));
        EXPECT_FALSE(file::IsStalled((dir / "missing.jpg").string()));

        std::vector<std::string> order;  // the folder's own
        DIR* d = ::opendir(dir.path().c_str());
        ASSERT_NE(d, nullptr);
        while (dirent* e = ::readdir(d))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") order.push_back(e->d_name);
        ::closedir(d);

        ASSERT_TRUE(fs.StallStats());
        EXPECT_FALSE(file::StatResponsive(direct, 100ms, st));
        EXPECT_TRUE(file::IsStalled(direct));
        std::vector<file::DirEntry> entries;
        EXPECT_FALSE(file::ReadFolder(deadFolder, entries));
        EXPECT_TRUE(file::IsStalled(deadFolder));
        ASSERT_TRUE(file::ReadFolder(dir.path().string(), entries));
        std::vector<std::string> names;
        for (const file::DirEntry& e : entries) {
            names.push_back(e.name);
            if (e.name == "a.jpg") EXPECT_EQ(e.lastWriteTime, (1000000000ull + 11644473600ull) * 10000000ull);
            else if (e.name == "b.jpg") EXPECT_EQ(e.lastWriteTime, 0u);
            else EXPECT_NE(e.lastWriteTime, 0u) << e.name;
        }
        EXPECT_EQ(names, order);
        EXPECT_TRUE(file::IsStalled(linked));
        // One stuck thread for each of the three; the helpers that were not stuck have ended.
        EXPECT_TRUE(testing_support::WaitUntil([&] { return ThreadCount() == base + 3; }, 5s)) << ThreadCount();

        // Asked again: answered at once, and no new thread stays behind.
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(file::StatResponsive(direct, 10s, st));
        EXPECT_FALSE(file::ReadFolder(deadFolder, entries));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        ASSERT_TRUE(file::ReadFolder(dir.path().string(), entries));
        EXPECT_EQ(entries.size(), 3u);
        EXPECT_TRUE(testing_support::WaitUntil([&] { return ThreadCount() == base + 3; }, 5s)) << ThreadCount();
    }
    // The file system has gone: the stuck looks failed, and cleared their marks.
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] { return !file::IsStalled(linked) && !file::IsStalled(direct) && !file::IsStalled(deadFolder); }));
}

// The whole tree is walked on one helper thread. A share reached through links that stops
// answering, both to the listing of its folder and to a look at one of its files: the walk leaves
// a helper behind in each, goes on with the rest of the tree, and lists the file without a time
// and without the share's folder. Walked again, neither is looked at and no helper stays behind.
TEST(MediaFiles, ATreeWalkGoesOnPastAFolderAndAFileThatStopAnswering)
{
    using namespace std::chrono_literals;
    std::thread([] {}).join();
    const int base = ThreadCount();
    testing_support::TempDir dir;
    std::string share, linked, direct, mount;
    {
        testing_support::StallFs fs({{"b.jpg", 10}}, testing_support::StallFs::Stats::HangOnCueListingToo);
        ASSERT_TRUE(fs.ok());
        direct = (fs / "b.jpg").string();
        mount = (fs / "").string();
        dir.Write("a.jpg", "x");
        timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimes((dir / "a.jpg").c_str(), times), 0);
        dir.Write("sub/c.jpg", "x");
        dir.Write("z/deeper/d.jpg", "x");
        std::filesystem::create_directory_symlink(fs / "", dir / "share");
        std::filesystem::create_symlink(fs / "b.jpg", dir / "sub/b.jpg");
        share = (dir / "share").string();
        linked = (dir / "sub/b.jpg").string();
        ASSERT_TRUE(fs.StallStats());

        for (bool times : {true, false}) {
            std::vector<file::DirEntry> found;
            ASSERT_TRUE(file::ReadFolderTree(dir.path().string(), 32, times, found)) << times;
            // (Walked again, the share's entry is listed as it stands, as a stalled entry of a
            // folder is: it names no picture.)
            std::map<std::string, std::uint64_t> listed;
            for (const file::DirEntry& e : found)
                if (file::MatchPattern("*.jpg", e.name)) listed[e.name] = e.lastWriteTime;
            EXPECT_EQ(listed.size(), 4u) << times;
            EXPECT_TRUE(listed.contains("sub/c.jpg") && listed.contains("z/deeper/d.jpg")) << times;
            ASSERT_TRUE(listed.contains("a.jpg") && listed.contains("sub/b.jpg")) << times;
            EXPECT_EQ(listed["a.jpg"], times ? (1000000000ull + 11644473600ull) * 10000000ull : 0u);
            EXPECT_EQ(listed["sub/b.jpg"], 0u);
            EXPECT_TRUE(file::IsStalled(share));
            EXPECT_TRUE(file::IsStalled(linked));
            // One helper stuck in each; the walkers that finished have ended.
            EXPECT_TRUE(testing_support::WaitUntil([&] { return ThreadCount() == base + 2; }, 5s)) << ThreadCount();
        }
        // The top itself stops answering, to a look or to its listing: nothing is listed, and it
        // counts as stalled.
        for (const std::string& top : {direct, mount}) {
            std::vector<file::DirEntry> found{file::DirEntry{"stale"}};
            EXPECT_FALSE(file::ReadFolderTree(top, 32, false, found)) << top;
            EXPECT_TRUE(found.empty()) << top;
            EXPECT_TRUE(file::IsStalled(top)) << top;
        }
        EXPECT_TRUE(testing_support::WaitUntil([&] { return ThreadCount() == base + 4; }, 5s)) << ThreadCount();
    }
    EXPECT_TRUE(testing_support::WaitUntil([&] {
        return !file::IsStalled(share) && !file::IsStalled(linked) && !file::IsStalled(direct) && !file::IsStalled(mount);
    }));
}

}  // namespace
