// Files that block or stop answering never stall the show or its end: a FIFO named like a picture,
// pictures and sound files on a file system whose reads, or even stats, never return, a track
// whose reads stop half way. The show skips them
// and keeps cycling; a key ends it and the process is gone at once; the music opens nothing after
// the end.
#include "tests/saver/show_fixture.h"
#include "tests/player/sound_fixtures.h"
#include "tests/support/bitmaps.h"
#include "tests/support/stall_fs.h"

#include <sys/stat.h>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

class StalledFiles : public ShowTest {
protected:
    TempDir out;  // the music's wav: files

    void SetUp() override
    {
        ShowTest::SetUp();
        audio = "wav:" + out.path().string();
        media.Write("a.bmp", SolidBmp(40, 30, 0xFF0000));
        media.Write("c.bmp", SolidBmp(40, 30, 0x00FF00));
        // A short track with repeat on: a new file is opened every few tenths of a second.
        media.Write("01.wav", sound_fixtures::PcmWav(1, 8, 8000, sound_fixtures::Pattern(8000 / 5, 3)));
    }

    // Runs the show at 100 ms per picture until it has skipped b.jpg twice, ends it with a key and
    // checks the exit and that no track was opened after the end. `release` as for EndWithKeyTimed.
    void ExpectSkippedAndPromptExit(std::unique_ptr<ChildProcess>& show, const std::function<void()>& release = {})
    {
        show = Start({.pace = 100});
        EXPECT_TRUE(show->WaitForOutput("skip b.jpg\nslide 2 c.bmp\nslide 0 a.bmp\nskip b.jpg\nslide 2 c.bmp\n"))
            << show->output();
        std::optional<std::chrono::milliseconds> exit = EndWithKeyTimed(*show, release);
        ASSERT_TRUE(exit) << show->output();
        EXPECT_LT(*exit, kPromptExit);
        const std::string& trace = show->output();
        std::size_t end = trace.find("\nend key\n");
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(trace.find("\ntrack ", end), std::string::npos) << trace;
        EXPECT_NE(trace.find("track 0 01.wav\n"), std::string::npos) << trace;
    }
};

TEST_F(StalledFiles, AFifoNamedLikeAPictureIsSkipped)
{
    ASSERT_EQ(::mkfifo((media / "b.jpg").c_str(), 0600), 0);
    std::unique_ptr<ChildProcess> show;
    ExpectSkippedAndPromptExit(show);
}

TEST_F(StalledFiles, PicturesAndSoundFilesWhoseReadsNeverReturnAreSkipped)
{
    std::unique_ptr<ChildProcess> show;  // goes after the file system, which releases it
    StallFs fs({{"b.jpg", 5000}, {"00.wav", 5000}});
    ASSERT_TRUE(fs.ok());
    std::filesystem::create_symlink(fs / "b.jpg", media / "b.jpg");
    // The first track: opened before the window exists, it must not hold the show up either.
    std::filesystem::create_symlink(fs / "00.wav", media / "00.wav");
    show = Start({.pace = 100});
    EXPECT_TRUE(show->WaitForOutput("skip b.jpg\nslide 2 c.bmp\nslide 0 a.bmp\nskip b.jpg\nslide 2 c.bmp\n"))
        << show->output();
    EXPECT_NE(show->output().find("track 0 00.wav\n"), std::string::npos) << show->output();
    std::optional<std::chrono::milliseconds> exit = EndWithKeyTimed(*show);
    ASSERT_TRUE(exit) << show->output();
    EXPECT_LT(*exit, kPromptExit);
}

TEST_F(StalledFiles, APictureWhoseReadsNeverReturnIsSkippedWhileTheMusicGoesOn)
{
    std::unique_ptr<ChildProcess> show;
    StallFs fs({{"b.jpg", 5000}});
    ASSERT_TRUE(fs.ok());
    std::filesystem::create_symlink(fs / "b.jpg", media / "b.jpg");
    ExpectSkippedAndPromptExit(show);
}

TEST_F(StalledFiles, ATrackWhoseReadsStopHalfWayNeverHoldsUpTheShowsEnd)
{
    // Its start reads, so the music takes it; then the reads hang for good: while the track is
    // being looked at (its first 4 KiB), or while it plays (its first 64 KiB, 0.37 s of sound).
    struct Case {
        int channels, bits, rate;
        std::size_t good;
    };
    for (const Case& c : {Case{1, 8, 8000, 4096}, Case{2, 16, 44100, 65536}}) {
        SCOPED_TRACE(c.good);
        TempDir source;
        const std::size_t bytes = std::size_t(c.channels * c.bits / 8 * c.rate) * 4;
        source.Write("00.wav", sound_fixtures::PcmWav(c.channels, c.bits, c.rate, sound_fixtures::Pattern(bytes, 3)));
        std::unique_ptr<ChildProcess> show;
        StallFs fs("00.wav", source / "00.wav", c.good);
        ASSERT_TRUE(fs.ok());
        std::filesystem::remove(media / "00.wav");
        std::filesystem::create_symlink(fs / "00.wav", media / "00.wav");
        show = Start({.pace = 100});
        // The show goes on past the point where the track's reads stopped: six slides after the
        // track's start (which the music's own thread traces somewhere among the first slides).
        ASSERT_TRUE(show->WaitForOutput("track 0 00.wav\n")) << show->output();
        auto slidesSinceTrack = [&] {
            std::string_view since = std::string_view(show->output()).substr(show->output().find("track 0 00.wav\n"));
            std::size_t n = 0;
            for (std::size_t at = since.find("\nslide "); at != std::string_view::npos; at = since.find("\nslide ", at + 1)) ++n;
            return n;
        };
        const auto until = std::chrono::steady_clock::now() + 10s;
        // Reads what the show writes meanwhile; the text never comes.
        while (slidesSinceTrack() < 6 && std::chrono::steady_clock::now() < until) show->WaitForOutput("\n-\n", 50ms);
        EXPECT_GE(slidesSinceTrack(), 6u) << show->output();
        std::optional<std::chrono::milliseconds> exit = EndWithKeyTimed(*show, [&] { fs.Release(); });
        ASSERT_TRUE(exit) << show->output();
        EXPECT_LT(*exit, kPromptExit) << show->output();
    }
}

// The folder's listing looks at every entry's time: one that never answers must not hold up the
// start, and is skipped like a picture that cannot be read.
TEST_F(StalledFiles, APictureWhoseStatNeverReturnsIsSkipped)
{
    std::unique_ptr<ChildProcess> show;
    StallFs fs({{"b.jpg", 5000}}, StallFs::Stats::HangOnCue);
    ASSERT_TRUE(fs.ok());
    std::filesystem::create_symlink(fs / "b.jpg", media / "b.jpg");
    ASSERT_TRUE(fs.StallStats());
    // A stat stuck in the file system keeps its thread, and so the ended process, from being reaped.
    ExpectSkippedAndPromptExit(show, [&] { fs.Release(); });
}

// The one picture of a folder is shown again as it is while its file is unchanged, which the
// window learns from a stat: once that stat stops answering, the picture counts as failed and the
// show, with nothing left to show, ends at once.
TEST_F(StalledFiles, AOnePictureFolderWhosePictureStopsAnsweringEnds)
{
    std::unique_ptr<ChildProcess> show;
    std::filesystem::remove(media / "a.bmp");
    std::filesystem::remove(media / "c.bmp");
    TempDir source;
    const std::string bmp = SolidBmp(40, 30, 0x0000FF);
    StallFs fs("a.bmp", source.Write("a.bmp", bmp), bmp.size(), StallFs::Stats::HangOnCue);
    ASSERT_TRUE(fs.ok());
    std::filesystem::create_symlink(fs / "a.bmp", media / "a.bmp");
    show = Start({.pace = 100});
    ASSERT_TRUE(show->WaitForOutput("slide 0 a.bmp\nslide 0 a.bmp\n")) << show->output();
    ASSERT_TRUE(fs.StallStats());
    std::optional<std::chrono::milliseconds> exit =
        ExitTimed(*show, "skip a.bmp\nskip a.bmp\nend nothing-to-show\n", [&] { fs.Release(); });
    ASSERT_TRUE(exit) << show->output();
    EXPECT_LT(*exit, kPromptExit);
}

// A photo folder on a share that stopped answering: the start does not wait for its listing for
// ever, but says that there is nothing to show.
TEST_F(StalledFiles, AFolderThatNeverAnswersHasNothingToShow)
{
    std::unique_ptr<ChildProcess> show;
    StallFs fs({{"photos", 10}}, StallFs::Stats::HangOnCue);
    ASSERT_TRUE(fs.ok());
    ASSERT_TRUE(fs.StallStats());
    WriteSettings({.pace = 100});
    std::string settings = ReadWholeFile(config / "Kesmaro/Tavindo.reg");
    const std::string folder = "\"DataPath\"=\"" + media.path().string() + "\"";
    ASSERT_NE(settings.find(folder), std::string::npos);
    settings.replace(settings.find(folder), folder.size(), "\"DataPath\"=\"" + (fs / "photos").string() + "\"");
    config.Write("Kesmaro/Tavindo.reg", settings);
    show = std::make_unique<ChildProcess>(std::vector<std::string>{kGlimmora, "s"}, Env());
    std::string box = Shell("timeout 20 xdotool search --sync --onlyvisible --name '^Glimmora$' | head -n1");
    ASSERT_FALSE(box.empty()) << show->output();
    Shell("xdotool windowfocus --sync " + box + " key Return");
    std::optional<std::chrono::milliseconds> exit = ExitTimed(*show, "end no-pictures\n", [&] { fs.Release(); });
    ASSERT_TRUE(exit) << show->output();
    EXPECT_LT(*exit, kPromptExit);
    EXPECT_EQ(show->output().find("show "), std::string::npos) << show->output();
}

}  // namespace
