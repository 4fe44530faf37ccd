#include "slideshow/media_list.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

using platform::text::CodePage;

namespace {

std::vector<std::string> Names(const MediaList& list)
{
    std::vector<std::string> names;
    for (const auto& e : list.entries) names.push_back(e.name);
    return names;
}

// Lists full of equal keys: the fast sorts must end with equal keys exactly where the exchanges of
// the plain selection sort leave them, which a stable or a different unstable sort would not; and
// lists of distinct keys, which they sort another way.
TEST(MediaListOrder, FastSortsGiveTheSelectionSortPermutation)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        // Few distinct keys; the other field of each entry tells equal-keyed entries apart.
        std::size_t n = rng() % 60;
        MediaList byName, byNameRef, byDate, byDateRef;
        // Every third round all keys differ, as in most real folders.
        const bool distinct = round % 3 == 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::string key(1 + rng() % 2, static_cast<char>('a' + rng() % 3));
            if (rng() % 4 == 0) key = "\x82\xa0";
            if (distinct) key += std::to_string(i);
            byName.entries.push_back({key, i});
            byDate.entries.push_back({std::to_string(i), distinct ? rng() % 1000 * 100 + i : rng() % 4});
        }
        byNameRef = byName;
        byDateRef = byDate;
        for (CodePage cp : {CodePage::Utf8, CodePage::Cp932}) {
            MediaList a = byName, b = byNameRef;
            SortByName(a, cp);
            SelectionSortByName(b, cp);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(a.entries[i].lastWriteTime, b.entries[i].lastWriteTime) << "round " << round;
        }
        SortByDate(byDate);
        SelectionSortByDate(byDateRef);
        ASSERT_EQ(Names(byDate), Names(byDateRef)) << "round " << round;
    }
}

TEST(MediaListOrder, EqualDatesMoveAsTheExchangesMoveThem)
{
    // For times 5, 5, 3 the first exchange moves the second 5 ahead of the first.
    MediaList list{{{"first5", 5}, {"second5", 5}, {"three", 3}}};
    SortByDate(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"three", "second5", "first5"}));
}

TEST(MediaListOrder, NamesSortByCodeNotByCase)
{
    MediaList list{{{"a.jpg", 0}, {"B.jpg", 0}, {"9.jpg", 0}, {"10.jpg", 0}}};
    SortByName(list, CodePage::Utf8);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"10.jpg", "9.jpg", "B.jpg", "a.jpg"}));
}

class MediaListScan : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    void Touch(const std::string& name, long seconds)
    {
        dir.Write(name, "x");
        timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimes((dir / name).c_str(), times);
    }
    std::vector<std::string> FolderOrder()
    {
        std::vector<platform::file::DirEntry> entries;
        platform::file::ReadFolder(dir.path().string(), entries);
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        return names;
    }
};

TEST_F(MediaListScan, FindsEveryPictureInTheAskedOrder)
{
    std::vector<std::string> expectedByName, expectedByDate(120);
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.jpg", i);
        Touch(name, 1000000 + (119 - i) * 10);  // newest name first
        expectedByName.push_back(name);
        expectedByDate[119 - i] = name;
    }
    Touch("notes.txt", 5);
    MediaList list;
    ASSERT_EQ(ScanFolder(list, dir.path().string(), kPicturePatterns, kOrderByName, CodePage::Utf8), 120);
    EXPECT_EQ(Names(list), expectedByName);
    ASSERT_EQ(ScanFolder(list, dir.path().string(), kPicturePatterns, kOrderByDate, CodePage::Utf8), 120);
    EXPECT_EQ(Names(list), expectedByDate);
}

TEST_F(MediaListScan, RandomAndUnknownOrdersKeepTheFolderOrder)
{
    for (const char* n : {"c.jpg", "a.jpg", "b.jpg", "d.jpg", "e.jpg"}) Touch(n, 100);
    for (std::int32_t order : {0, kOrderRandom, 7}) {
        MediaList list;
        ScanFolder(list, dir.path().string(), "*.jpg", order, CodePage::Utf8);
        EXPECT_EQ(Names(list), FolderOrder()) << "order " << order;
    }
}

TEST_F(MediaListScan, MatchesIgnoreCaseListFoldersAndRepeatDoubleMatches)
{
    Touch("x.JPG", 1);
    std::filesystem::create_directory(dir / "dir.jpg");
    MediaList list;
    EXPECT_EQ(ScanFolder(list, dir.path().string(), "*.jpg;x.*", kOrderByName, CodePage::Utf8), 3);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"dir.jpg", "x.JPG", "x.JPG"}));
}

TEST_F(MediaListScan, NamesThatAreNotValidTextAreListedAndSorted)
{
    Touch("\xff\xfe.jpg", 1);       // not UTF-8
    Touch("\x82.jpg", 1);            // a CP932 lead byte followed by a single-byte character
    Touch("a.jpg", 1);
    for (CodePage cp : {CodePage::Utf8, CodePage::Cp932}) {
        MediaList list;
        ASSERT_EQ(ScanFolder(list, dir.path().string(), kPicturePatterns, kOrderByName, cp), 3);
        EXPECT_EQ(list.entries[0].name, "a.jpg");
    }
}

TEST_F(MediaListScan, AMissingOrUnreadableFolderGivesAnEmptyList)
{
    MediaList list{{{"stale", 0}}};
    EXPECT_EQ(ScanFolder(list, (dir / "missing").string(), kPicturePatterns, 1, CodePage::Utf8), 0);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(ScanFolder(list, "", kPicturePatterns, 1, CodePage::Utf8), 0);
    Touch("file.jpg", 1);
    EXPECT_EQ(ScanFolder(list, (dir / "file.jpg").string(), kPicturePatterns, 1, CodePage::Utf8), 0);
}

}  // namespace

namespace {

// The whole tree's pictures by name: a link loop, a link back to the top, a folder named like a
// picture, and a chain of folders deeper than the walk goes.
class MediaTree : public ::testing::Test {
protected:
    testing_support::TempDir dir;

    std::vector<std::string> Scan(const std::string& folder, std::int32_t order = kOrderByName)
    {
        std::vector<platform::file::DirEntry> found;
        EXPECT_TRUE(ListMediaFolder(folder, true, found));
        MediaList list;
        ScanListing(list, found, kPicturePatterns, order, CodePage::Utf8);
        return Names(list);
    }
};

TEST_F(MediaTree, TheWholeTreeIsListedByRelativePathWithEveryFolderOnce)
{
    dir.Write("top.jpg", "x");
    dir.Write("2025/Holiday/beach.heic", "x");
    dir.Write("2025/Holiday/notes.txt", "x");
    dir.Write("2025/b.png", "x");
    dir.Write("album.jpg/inside.webp", "x");  // a folder named like a picture is entered, not listed
    std::filesystem::create_directory_symlink(dir / "2025", dir / "2025/Holiday/loop");  // a cycle
    std::filesystem::create_directory_symlink(dir.path(), dir / "2025/top");             // back to the top
    std::filesystem::create_directory_symlink(dir / "2025/Holiday", dir / "again");      // a second way in
    // Each name compares whole, with its folders, as the names of one folder do.
    std::vector<std::string> found = Scan(dir.path().string());
    // Which way into a folder the walk takes first follows the folder's enumeration order, so the
    // paths may differ ("again/beach.heic"); every file comes once, in name order.
    ASSERT_EQ(found.size(), 4u) << ::testing::PrintToString(found);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end())) << ::testing::PrintToString(found);
    std::multiset<std::string> files;
    for (const std::string& name : found) files.insert(std::string(FileNameOf(name)));
    EXPECT_EQ(files, (std::multiset<std::string>{"b.png", "beach.heic", "inside.webp", "top.jpg"}));
    EXPECT_TRUE(std::find(found.begin(), found.end(), "album.jpg/inside.webp") != found.end());
    EXPECT_TRUE(std::find(found.begin(), found.end(), "top.jpg") != found.end());

    // Without the second way in, the paths are the plain ones.
    std::filesystem::remove(dir / "again");
    EXPECT_EQ(Scan(dir.path().string()), (std::vector<std::string>{"2025/Holiday/beach.heic", "2025/b.png",
                                                                  "album.jpg/inside.webp", "top.jpg"}));

    // Off, the folder alone, as before: a folder named like a picture is listed.
    MediaList alone;
    EXPECT_EQ(ScanFolder(alone, dir.path().string(), kPicturePatterns, kOrderByName, CodePage::Utf8), 2);
    EXPECT_EQ(Names(alone), (std::vector<std::string>{"album.jpg", "top.jpg"}));
}

TEST_F(MediaTree, TheWalkStopsThirtyTwoFoldersDown)
{
    std::string path;
    for (int depth = 1; depth <= 40; ++depth) {
        path += "d/";
        dir.Write(path + "p" + std::to_string(depth) + ".jpg", "x");
    }
    std::vector<std::string> found = Scan(dir.path().string());
    std::set<std::string> files;
    for (const std::string& name : found) files.insert(std::string(FileNameOf(name)));
    EXPECT_EQ(found.size(), 32u);
    EXPECT_TRUE(files.contains("p32.jpg"));
    EXPECT_FALSE(files.contains("p33.jpg"));
}

TEST_F(MediaTree, AFolderThatCannotBeReadIsSkippedAndTheRestListed)
{
    dir.Write("open/a.jpg", "x");
    dir.Write("locked/b.jpg", "x");
    dir.Write("c.jpg", "x");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
    // Root reads every folder: the walk runs as an ordinary user then, in a child process.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir / "open", std::filesystem::perms::all);
    for (auto p = dir.path().parent_path(); ::geteuid() == 0 && p != p.root_path(); p = p.parent_path())
        ASSERT_EQ(::access(p.c_str(), X_OK), 0);  // the way down is open to others too (/tmp)
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        std::vector<platform::file::DirEntry> found;
        ListMediaFolder(dir.path().string(), true, found);
        MediaList list;
        ScanListing(list, found, kPicturePatterns, kOrderByName, CodePage::Utf8);
        std::string out;
        for (const auto& e : list.entries) out += e.name + "\n";
        if (::write(pipeFds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out, "c.jpg\nopen/a.jpg\n");
}

}  // namespace
