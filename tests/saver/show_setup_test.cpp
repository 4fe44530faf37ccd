/*
 * Checks how a show is put together from a media folder and the stored settings: which files
 * become slides or music, in what order, and when the folder is refused. The fixture tests fill a
 * temporary folder, store values under kSettingsKey, and only then ask for a ShowSetup, because
 * the settings are read during that call. The last test takes the other route, PrepareShowAhead
 * followed by TakePreparedShow, where the settings are fixed when the preparation starts.
 */
#include "saver/show_setup.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <ctime>
#include <utility>
#include <vector>

using platform::text::CodePage;
using testing_support::TempConfigHome;
using testing_support::TempDir;
namespace reg = platform::registry;

namespace {

class ShowSetupTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so both folders are made anew and no
    // test finds files left by another.
    TempConfigHome home;
    TempDir media;
    void UseFolder(const std::string& folder) { reg::SetString(kSettingsKey, "DataPath", folder); }
};

TEST_F(ShowSetupTest, AFolderWithPicturesAndMoviesShowsOnlyThePictures)
{
    media.Write("a.jpg", "x");
    media.Write("b.avi", "x");
    media.Write("m.mp3", "x");
    media.Write("n.WAV", "x");
    UseFolder(media.path().string());
    ShowSetup setup;
    ASSERT_TRUE(PrepareShow(setup, CodePage::Utf8));
    EXPECT_EQ(setup.pictureCount, 1);
    // One picture is enough to leave b.avi out of the count altogether; movies are a fallback, not
    // an addition.
    EXPECT_EQ(setup.movieCount, 0);
    EXPECT_EQ(setup.musicCount, 2);
    // Stops the test on a wrong count, since entries[0] below would read past the end of an empty
    // list.
    ASSERT_EQ(setup.slides.count(), 1);
    EXPECT_EQ(setup.slides.entries[0].name, "a.jpg");
    // The music figure is the caller's third argument, not setup.musicCount: the preview line
    // passes 0 and prints music=0 although two tracks were found. With no Speed stored, the
    // interval is 10000.
    EXPECT_EQ(ShowTraceLine(setup, ShowKind::FullScreen, 2), "show fullscreen slides=1 mode=pictures music=2 interval=10000");
    EXPECT_EQ(ShowTraceLine(setup, ShowKind::Preview, 0), "show preview slides=1 mode=pictures music=0 interval=10000");
    EXPECT_EQ(ShowTraceLine(setup, ShowKind::Hosted, 2), "show hosted slides=1 mode=pictures music=2 interval=10000");
}

TEST_F(ShowSetupTest, AFolderWithoutPicturesPlaysItsMovies)
{
    media.Write("b.MPG", "x");
    media.Write("a.mov", "x");
    UseFolder(media.path().string());
    reg::SetDword(kSettingsKey, "Sequence1", 1);
    reg::SetDword(kSettingsKey, "Speed", 100);
    ShowSetup setup;
    ASSERT_TRUE(PrepareShow(setup, CodePage::Utf8));
    EXPECT_EQ(setup.pictureCount, 0);
    EXPECT_EQ(setup.movieCount, 2);
    // b.MPG was written first, so a.mov at the front comes from sorting by name.
    EXPECT_EQ(setup.slides.entries[0].name, "a.mov");
    EXPECT_EQ(ShowTraceLine(setup, ShowKind::FullScreen, 0), "show fullscreen slides=2 mode=movies music=0 interval=100");
}

TEST_F(ShowSetupTest, NothingToShowRefusesTheFolder)
{
    media.Write("song.mp3", "x");
    // Three ways to have nothing to show: no folder set, a folder holding only music, and a folder
    // that does not exist. Music alone does not make a show.
    for (std::string folder : {std::string(), media.path().string(), (media / "missing").string()}) {
        UseFolder(folder);
        ShowSetup setup;
        EXPECT_FALSE(PrepareShow(setup, CodePage::Utf8)) << folder;
    }
}

TEST(NoPicturesMessage, PutsTheFolderRightBeforeTheWords)
{
    // The folder is joined without a separator, so an empty one leaves just the fixed words.
    EXPECT_EQ(NoPicturesMessage(""), "フォルダに\n画像がありません。");
    EXPECT_EQ(NoPicturesMessage("/home/me/Pictures"), "/home/me/Picturesフォルダに\n画像がありません。");
}

}  // namespace

TEST_F(ShowSetupTest, TodaysPicturesAndPhoneMoviesAreListed)
{
    // A phone's folder: movies and a few screenshots. The pictures are shown, not the movies.
    for (const char* name : {"clip.mp4", "clip.M4V", "clip.mkv", "clip.webm", "clip.3gp", "shot.png", "photo.HEIC"})
        media.Write(name, "x");
    UseFolder(media.path().string());
    reg::SetDword(kSettingsKey, "Sequence1", 1);
    ShowSetup setup;
    ASSERT_TRUE(PrepareShow(setup, CodePage::Utf8));
    EXPECT_EQ(setup.pictureCount, 2);
    EXPECT_EQ(setup.movieCount, 0);

    // With both pictures gone, the same folder and settings fall back to the five clips, clip.M4V
    // among them, so the case of an extension does not matter.
    for (const char* name : {"shot.png", "photo.HEIC"}) std::filesystem::remove(media / name);
    ShowSetup movies;
    ASSERT_TRUE(PrepareShow(movies, CodePage::Utf8));
    EXPECT_EQ(movies.movieCount, 5);

    TempDir all;
    // Fourteen names, twelve pictures: m.txt is no picture, and n.heics shows that an extension
    // must match whole, not merely begin like heic.
    const char* pictures[] = {"a.jpeg", "b.jpe", "c.png", "d.webp", "e.tif", "f.tiff", "g.heic",
                              "h.heif", "i.hif", "j.avif", "k.jxl", "l.JPG", "m.txt", "n.heics"};
    for (const char* name : pictures) all.Write(name, "x");
    UseFolder(all.path().string());
    ShowSetup every;
    ASSERT_TRUE(PrepareShow(every, CodePage::Utf8));
    EXPECT_EQ(every.pictureCount, 12);
}

TEST_F(ShowSetupTest, ATreeInDateOrderIsSortedByTheFilesTimes)
{
    // With SubFolders on, the walk looks up the files' times only for a list in date order. The
    // times run against the walk's own order, so a list left in that order shows.
    for (const char* name : {"a/p.jpg", "b/q.jpg", "r.jpg", "a/s.mp3", "c/t.mp3"}) media.Write(name, "x");
    std::vector<platform::file::DirEntry> walk;
    ASSERT_TRUE(platform::file::ReadFolderTree(media.path().string(), 32, false, walk));
    std::vector<std::string> newestFirst[2];  // pictures, music
    for (std::size_t i = 0; i < walk.size(); ++i) {
        // Each file is 1000 seconds older than the one walked before it: 1700000000, then
        // 1699999000, and so on.
        const std::time_t time = 1700000000 - static_cast<std::time_t>(i) * 1000;
        timeval times[2] = {{time, 0}, {time, 0}};
        ASSERT_EQ(::utimes((media / walk[i].name).c_str(), times), 0);
        // The bool serves as the index: false puts a picture in list 0, true puts an mp3 in list
        // 1.
        newestFirst[walk[i].name.ends_with(".mp3")].push_back(walk[i].name);
    }
    UseFolder(media.path().string());
    reg::SetDword(kSettingsKey, "SubFolders", 1);
    auto names = [](const MediaList& list) {
        std::vector<std::string> out;
        for (const MediaEntry& e : list.entries) out.push_back(e.name);
        return out;
    };
    // Date order means oldest first, which is the reverse of the order in which the times were
    // handed out.
    auto oldestFirst = [](std::vector<std::string> v) { return std::vector<std::string>(v.rbegin(), v.rend()); };
    struct Case { std::int32_t pictures, music; std::vector<std::string> slides, tracks; };
    // Each case puts one list in date order and the other in name order, so a setting applied to
    // the wrong list fails.
    const Case cases[] = {
        {kOrderByDate, kOrderByName, oldestFirst(newestFirst[0]), {"a/s.mp3", "c/t.mp3"}},
        {kOrderByName, kOrderByDate, {"a/p.jpg", "b/q.jpg", "r.jpg"}, oldestFirst(newestFirst[1])},
    };
    for (const Case& c : cases) {
        reg::SetDword(kSettingsKey, "Sequence1", static_cast<std::uint32_t>(c.pictures));
        reg::SetDword(kSettingsKey, "Sequence2", static_cast<std::uint32_t>(c.music));
        ShowSetup setup;
        ASSERT_TRUE(PrepareShow(setup, CodePage::Utf8));
        EXPECT_EQ(names(setup.slides), c.slides) << c.pictures;
        EXPECT_EQ(names(setup.music), c.tracks) << c.music;
    }
}

TEST_F(ShowSetupTest, AShowPreparedAheadIsTakenOnceThenPreparedAnew)
{
    media.Write("a.jpg", "x");
    media.Write("sub/b.jpg", "x");
    UseFolder(media.path().string());
    reg::SetDword(kSettingsKey, "SubFolders", 1);
    reg::SetDword(kSettingsKey, "Sequence1", kOrderByName);
    PrepareShowAhead(CodePage::Utf8);
    // The settings were read when the listing began; what changes after belongs to the next show.
    reg::SetDword(kSettingsKey, "SubFolders", 0);
    ShowSetup ahead;
    // Two slides are expected although SubFolders is 0 by now, because the preparation began while
    // it was 1.
    ASSERT_TRUE(TakePreparedShow(ahead, CodePage::Utf8));
    EXPECT_FALSE(ShowPreparingAhead());
    ASSERT_EQ(ahead.slides.count(), 2);
    EXPECT_EQ(ahead.slides.entries[1].name, "sub/b.jpg");
    ShowSetup again;
    // Nothing prepared is left to take, so this call reads the settings afresh and finds only
    // a.jpg at the top level.
    ASSERT_TRUE(TakePreparedShow(again, CodePage::Utf8));
    EXPECT_EQ(again.slides.count(), 1);

    // A folder with nothing to show is refused either way.
    UseFolder((media / "missing").string());
    PrepareShowAhead(CodePage::Utf8);
    ShowSetup none;
    EXPECT_FALSE(TakePreparedShow(none, CodePage::Utf8));
    EXPECT_EQ(none.slides.count(), 0);
}
