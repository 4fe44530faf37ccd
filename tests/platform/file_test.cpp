#include "platform/file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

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

}  // namespace
