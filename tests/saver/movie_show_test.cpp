// Glimmora's movie mode as a process on a real X server: a folder without pictures plays its
// movies in turn, each to its end; what cannot be played is skipped; the movie lands where
// "MvSize" puts it; "Sirent" silences it; every exit trigger ends the show while a movie plays.
#include "tests/saver/show_fixture.h"
#include "tests/support/bitmaps.h"
#include "tests/support/stall_fs.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path kMovies = GLIMMORA_MOVIE_DATA;
// turns.avi: this colour for a second and a half, then the second.
constexpr std::uint32_t kTurnsFirst = 0x2080e0;
constexpr std::uint32_t kTurnsSecond = 0xe08020;

class MovieShow : public ShowTest {
protected:
    // The folder gets the fixtures under the given names: {name in the folder, fixture}.
    void Fill(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, fixture] : files)
            std::filesystem::copy_file(kMovies / fixture, media / name, std::filesystem::copy_options::overwrite_existing);
    }
    // a.avi, and b.avi on a file system that reads its first 8 KiB (so the player takes it), then
    // hangs. The reads are direct ones, which the kernel does not give up even for a killed
    // process: the show's process ends, and is reaped once the file system is gone.
    std::unique_ptr<StallFs> WithHalfWayStalledMovie()
    {
        auto fs = std::make_unique<StallFs>("b.avi", kMovies / "a.avi", 8192);
        if (!fs->ok()) return nullptr;
        Fill({{"a.avi", "a.avi"}});
        std::filesystem::create_symlink(*fs / "b.avi", media / "b.avi");
        return fs;
    }
    // A key ends the show and the process is gone at once.
    void ExpectPromptEnd(ChildProcess& p, StallFs& fs)
    {
        std::optional<std::chrono::milliseconds> exit = EndWithKeyTimed(p, [&] { fs.Release(); });
        ASSERT_TRUE(exit) << p.output();
        EXPECT_LT(*exit, kPromptExit);
    }
    // Ends a show that is still running with a key press, as a user would.
    void EndWithKey(ChildProcess& p)
    {
        std::string window = Shell("timeout 20 xdotool search --sync --onlyvisible --classname glimmora | head -n1");
        Shell("xdotool windowfocus --sync " + window + " key a");
        std::optional<int> status = p.Wait();
        ASSERT_TRUE(status) << p.output();
        EXPECT_EQ(*status, 0);
    }
};

TEST_F(MovieShow, PlaysEveryMovieInNameOrderEachToItsEndThenStartsOver)
{
    Fill({{"d.mov", "d.mov"}, {"b.mpg", "b.mpg"}, {"a.avi", "a.avi"}, {"c.wmv", "c.wmv"}});
    auto p = Start({});
    ASSERT_TRUE(p->WaitForOutput("show fullscreen slides=4 mode=movies")) << p->output();
    // The lines so far, as one text: each wait is for the whole sequence, so a repeated line
    // (the second round) is not mistaken for the first.
    std::string expected;
    std::vector<std::chrono::steady_clock::time_point> started;
    for (const char* line : {"slide 0 a.avi", "slide 1 b.mpg", "slide 2 c.wmv", "slide 3 d.mov", "slide 0 a.avi"}) {
        expected += std::string(line) + "\n";
        ASSERT_TRUE(p->WaitForOutput(expected)) << "waiting for " << line << "\n" << p->output();
        started.push_back(std::chrono::steady_clock::now());
    }
    // Every clip lasts one second: the next one starts only after it has played.
    for (std::size_t i = 1; i < started.size(); ++i) EXPECT_GE(started[i] - started[i - 1], 800ms) << i;
    EXPECT_EQ(p->output().find("skip"), std::string::npos);
    EndWithKey(*p);
}

TEST_F(MovieShow, ActualSizeFillsExactlyTheCentredRectangle)
{
    Fill({{"solid.avi", "solid.avi"}});
    auto p = Start({.mvSize = 2});
    ASSERT_TRUE(p->WaitForOutput("slide 0 solid.avi\n")) << p->output();
    X11Screen screen;
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(512, 384) != kBlack; }));
    // 320 x 240 at (352, 264): the corners are the clip's colour, the pixels beyond them black.
    for (auto [x, y] : {std::pair{352, 264}, {671, 264}, {352, 503}, {671, 503}})
        EXPECT_NE(screen.Pixel(x, y), kBlack) << x << "," << y;
    for (auto [x, y] : {std::pair{351, 264}, {352, 263}, {672, 264}, {671, 263}, {351, 503}, {352, 504},
                        {672, 503}, {671, 504}})
        EXPECT_EQ(screen.Pixel(x, y), kBlack) << x << "," << y;
    EndWithKey(*p);
}

// The movie fills the window, full screen and in a preview; the caption panel stays on top of its
// pictures at the bottom-left corner while they change, the movie right above it.
TEST_F(MovieShow, TheCaptionStaysVisibleOverAPlayingMovie)
{
    Fill({{"turns.avi", "turns.avi"}});
    X11Screen screen;
    struct Case {
        bool preview;
        int x, y, width, height;  // the show's window on the screen
    };
    for (const Case& c : {Case{false, 0, 0, 1024, 768}, Case{true, 100, 200, 400, 300}}) {
        Window host = c.preview ? screen.CreateWindow(c.x, c.y, c.width, c.height, 0x00FF00) : 0;
        auto p = c.preview ? Start({.panel = 1}, {"p", std::to_string(host)}) : Start({.panel = 1});
        ASSERT_TRUE(p->WaitForOutput("slide 0 turns.avi\ncaption turns.avi\n")) << p->output();
        const int left = c.x + 6, bottom = c.y + c.height - 1, middle = c.x + c.width / 2;
        auto captionShown = [&] {
            for (int y = bottom; y > bottom - 40; --y)
                if (Near(screen.Pixel(left, y), kTitleBar, 40)) return true;
            return false;
        };
        for (std::uint32_t colour : {kTurnsFirst, kTurnsSecond}) {
            ASSERT_TRUE(X11Screen::WaitUntil([&] { return Near(screen.Pixel(middle, c.y + c.height / 2), colour, 16); }))
                << c.preview << std::hex << " " << colour << " " << screen.Pixel(middle, c.y + c.height / 2);
            EXPECT_TRUE(captionShown()) << c.preview << std::hex << " over " << colour;
            // The movie reaches the window's top corners and lies right above the panel (which may
            // be as wide as a preview).
            for (auto [x, y] : {std::pair{c.x, c.y}, {c.x + c.width - 1, c.y}, {left, bottom - 60}})
                EXPECT_TRUE(Near(screen.Pixel(x, y), colour, 16)) << c.preview << " " << x << "," << y;
        }
        if (c.preview) {
            screen.Destroy(host);
            ASSERT_TRUE(p->Wait()) << p->output();
        } else {
            EndWithKey(*p);
        }
    }
}

TEST_F(MovieShow, FilesThatCannotBePlayedAreSkippedInTurn)
{
    Fill({{"a.avi", "a.avi"},
          {"b-text.avi", "text.avi"},
          {"c-empty.avi", "empty.avi"},
          {"d-sound-only.mpg", "audio-only.mpg"},
          {"e-huge.avi", "huge.avi"},
          {"f-truncated.avi", "truncated.avi"},
          {"g-playlist.avi", "playlist.avi"},
          {"h-editlist.avi", "editlist.avi"}});
    ASSERT_EQ(::mkfifo((media / "i-pipe.avi").c_str(), 0600), 0);
    auto p = Start({});
    ASSERT_TRUE(p->WaitForOutput("show fullscreen slides=9 mode=movies")) << p->output();
    const std::string expected =
        "slide 0 a.avi\n"
        "skip b-text.avi\n"
        "skip c-empty.avi\n"
        "skip d-sound-only.mpg\n"
        "skip e-huge.avi\n"
        "slide 5 f-truncated.avi\n"
        "skip g-playlist.avi\n"
        "skip h-editlist.avi\n"
        "skip i-pipe.avi\n"
        "slide 0 a.avi\n";
    EXPECT_TRUE(p->WaitForOutput(expected, 60s)) << p->output();
    EndWithKey(*p);
}

TEST_F(MovieShow, AMovieWhoseReadsNeverReturnIsSkippedAndTheShowEndsAtOnce)
{
    std::unique_ptr<ChildProcess> p;  // goes after the file system, which releases it
    StallFs fs({{"b.mpg", 100000}});
    ASSERT_TRUE(fs.ok());
    Fill({{"a.avi", "a.avi"}});
    std::filesystem::create_symlink(fs / "b.mpg", media / "b.mpg");
    p = Start({});
    EXPECT_TRUE(p->WaitForOutput("slide 0 a.avi\nskip b.mpg\nslide 0 a.avi\nskip b.mpg\nslide 0 a.avi\n", 60s))
        << p->output();
    std::optional<std::chrono::milliseconds> exit = EndWithKeyTimed(*p);
    ASSERT_TRUE(exit) << p->output();
    EXPECT_LT(*exit, kPromptExit);
}

TEST_F(MovieShow, AMovieWhoseReadsStopHalfWayNeverHoldsUpTheShowsEnd)
{
    std::unique_ptr<ChildProcess> p;  // goes after the file system, which releases it
    std::unique_ptr<StallFs> fs = WithHalfWayStalledMovie();
    ASSERT_TRUE(fs);
    p = Start({});
    EXPECT_TRUE(p->WaitForOutput("slide 0 a.avi\n", 60s)) << p->output();
    // The key comes while the player is stuck in its open, which takes up to five seconds to
    // give up: the window must be free for it all the same.
    const std::filesystem::path fdFolder = "/proc/" + std::to_string(p->pid()) + "/fd";
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(fdFolder, ec))
                if (std::filesystem::read_symlink(entry.path(), ec) == *fs / "b.avi") return true;
            return false;
        },
        60s))
        << p->output();
    EXPECT_EQ(p->output().find(" b.avi\n"), std::string::npos) << "still opening";
    ExpectPromptEnd(*p, *fs);
}

TEST_F(MovieShow, AMovieGivenUpWhileItsReadsHangIsSkippedAndNotOpenedTwice)
{
    std::unique_ptr<ChildProcess> p;
    std::unique_ptr<StallFs> fs = WithHalfWayStalledMovie();
    ASSERT_TRUE(fs);
    p = Start({});
    // Given up while loading (or stuck while it plays, depending on what the player reads first).
    EXPECT_TRUE(p->WaitForOutput(" b.avi\n", 60s)) << p->output();
    if (p->output().find("skip b.avi\n") != std::string::npos) {
        // Given up, it is not handed to another player while that one hangs.
        EXPECT_TRUE(p->WaitForOutput("skip b.avi\nslide 0 a.avi\nskip b.avi\nslide 0 a.avi\n", 60s)) << p->output();
    }
    ExpectPromptEnd(*p, *fs);
}

TEST_F(MovieShow, AFolderWithoutAPlayableMovieEndsTheShow)
{
    Fill({{"a.avi", "text.avi"}, {"b.mpg", "empty.avi"}});
    auto p = Start({});
    std::optional<int> status = p->Wait();
    ASSERT_TRUE(status) << p->output();
    EXPECT_EQ(*status, 0);
    // Every entry is tried once, then the first again (count + 1 attempts), and the show ends.
    EXPECT_NE(p->output().find("skip a.avi\nskip b.mpg\nskip a.avi\nend nothing-to-show\n"), std::string::npos)
        << p->output();
}

TEST_F(MovieShow, PicturesWinOverMovies)
{
    media.Write("z.bmp", SolidBmp(4, 4, 0xFF0000));
    Fill({{"a.avi", "a.avi"}});
    auto p = Start({});
    ASSERT_TRUE(p->WaitForOutput("show fullscreen slides=1 mode=pictures")) << p->output();
    ASSERT_TRUE(p->WaitForOutput("slide 0 z.bmp\n")) << p->output();
    EXPECT_EQ(p->output().find("a.avi"), std::string::npos);
    EndWithKey(*p);
}

// The movie's sound, written by the wav: device: silent throughout with "Sirent", a tone without.
TEST_F(MovieShow, SirentSilencesTheMovie)
{
    Fill({{"a.avi", "a.avi"}});
    for (int sirent : {0, 1}) {
        TempDir sound;
        audio = "wav:" + sound.path().string();
        auto p = Start({.sirent = sirent});
        // The second start of the movie means the first has played to its end.
        ASSERT_TRUE(p->WaitForOutput("slide 0 a.avi\nslide 0 a.avi\n")) << p->output();
        EndWithKey(*p);
        std::string wav = ReadWholeFile(sound / "movie-0001.wav");
        std::size_t data = wav.find("data", 12);
        ASSERT_NE(data, std::string::npos) << "Sirent " << sirent;
        std::string samples = wav.substr(data + 8);
        ASSERT_GT(samples.size(), 7000u) << "one second at 8000 Hz";
        EXPECT_EQ(samples.find_first_not_of('\x80') == std::string::npos, sirent == 1) << "Sirent " << sirent;
    }
}

TEST_F(MovieShow, EveryExitTriggerEndsTheShowWhileAMoviePlays)
{
    Fill({{"solid.avi", "solid.avi"}});
    struct Case {
        int stop;
        const char* input;  // xdotool commands, over the middle of the movie
        const char* end;
    };
    const Case cases[] = {
        {4, "key a", "end key\n"},
        {4, "key alt+x", "end key\n"},
        {2, "mousemove 512 384 click 1", "end click\n"},
        {2, "mousemove 512 384 click 3", "end click\n"},
        {1, "mousemove 500 380 sleep 0.2 mousemove 512 384", "end mouse\n"},
    };
    for (const Case& c : cases) {
        auto p = Start({.stop = c.stop});
        ASSERT_TRUE(p->WaitForOutput("slide 0 solid.avi\n")) << p->output();
        std::string window = Shell("timeout 20 xdotool search --sync --onlyvisible --classname glimmora | head -n1");
        ASSERT_FALSE(window.empty());
        Shell("xdotool windowfocus --sync " + window + " " + c.input);
        std::optional<int> status = p->Wait();
        ASSERT_TRUE(status) << c.input << ": " << p->output();
        EXPECT_EQ(*status, 0) << c.input;
        EXPECT_NE(p->output().find(c.end), std::string::npos) << c.input << ": " << p->output();
    }
}

TEST_F(MovieShow, LosingTheFocusEndsTheShowWhateverTheMask)
{
    Fill({{"solid.avi", "solid.avi"}});
    auto p = Start({.stop = 0});
    ASSERT_TRUE(p->WaitForOutput("slide 0 solid.avi\n")) << p->output();
    X11Screen screen;
    screen.Focus(screen.CreateWindow(10, 10, 50, 50));
    std::optional<int> status = p->Wait();
    ASSERT_TRUE(status) << p->output();
    EXPECT_EQ(*status, 0);
    EXPECT_NE(p->output().find("\nend deactivate\n"), std::string::npos) << p->output();
}

TEST_F(MovieShow, ThePreviewPlaysTheMovieInsideItsHost)
{
    Fill({{"solid.avi", "solid.avi"}});
    X11Screen screen;
    Window host = screen.CreateWindow(100, 200, 400, 300, 0x00FF00);
    auto p = Start({.mvSize = 2}, {"p", std::to_string(host)});
    ASSERT_TRUE(p->WaitForOutput("show preview slides=1 mode=movies music=0")) << p->output();
    ASSERT_TRUE(p->WaitForOutput("slide 0 solid.avi\n")) << p->output();
    // 320 x 240 centred in the host's 400 x 300: at (40, 30) of the host, black around it.
    // The picture and the window's black (painted on its own, perhaps a moment later).
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(100 + 200, 200 + 150) != kBlack; }));
    ASSERT_TRUE(X11Screen::WaitUntil([&] { return screen.Pixel(101, 201) == kBlack; }));
    for (auto [x, y] : {std::pair{140, 230}, {459, 230}, {140, 469}, {459, 469}})
        EXPECT_NE(screen.Pixel(x, y), kBlack) << x << "," << y;
    for (auto [x, y] : {std::pair{139, 230}, {140, 229}, {460, 469}, {459, 470}, {101, 201}})
        EXPECT_EQ(screen.Pixel(x, y), kBlack) << x << "," << y;
    screen.Destroy(host);
    std::optional<int> status = p->Wait();
    ASSERT_TRUE(status) << p->output();
    EXPECT_EQ(*status, 0) << p->output();
    EXPECT_NE(p->output().find("\nend host\n"), std::string::npos) << p->output();
}

}  // namespace
