#include "slideshow/media_list.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <random>

using platform::text::CodePage;

namespace {

std::vector<std::string> Names(const MediaList& list)
{
    std::vector<std::string> names;
    for (const auto& e : list.entries) names.push_back(e.name);
    return names;
}

// Lists full of equal keys: the fast sorts must end with equal keys exactly where the exchanges of
// the plain selection sort leave them, which a stable or a different unstable sort would not.
TEST(MediaListOrder, FastSortsGiveTheSelectionSortPermutation)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        // Few distinct keys; the other field of each entry tells equal-keyed entries apart.
        std::size_t n = rng() % 60;
        MediaList byName, byNameRef, byDate, byDateRef;
        for (std::size_t i = 0; i < n; ++i) {
            std::string key(1 + rng() % 2, static_cast<char>('a' + rng() % 3));
            if (rng() % 4 == 0) key = "\x82\xa0";
            byName.entries.push_back({key, i});
            byDate.entries.push_back({std::to_string(i), rng() % 4});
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
