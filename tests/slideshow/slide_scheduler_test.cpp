/*
 * Runs the slide scheduler against a fake window that records what it is asked to do. A test fills
 * the window with names, calls Start to configure the scheduler, then ShowNextSlide for the first
 * slide and OnSlideTimer for later ones. The scheduler asks the window for a picture or movie, and
 * the window reports success or failure back, either from within that request or when the test
 * says so. The recorded loads, captions, timer period and closes are then compared with what the
 * order and the failures call for.
 */
#include "slideshow/slide_scheduler.h"
#include "platform/random.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using platform::text::CodePage;

namespace {

// The window as the scheduler sees it. Pictures answer at once (as a prefetched one does) unless
// `answerLater` is set; a name in `failing` does not load.
class FakeWindow : public SlideSchedulerHost {
public:
    explicit FakeWindow(std::vector<std::string> names) : scheduler(fields, *this)
    {
        for (auto& n : names) list.entries.push_back({n, 0});
    }

    // Only one of the two counts is filled, and that alone makes the scheduler ask for movies or
    // for pictures. Nothing is shown yet.
    void Start(std::int32_t sequence, std::int32_t panel = 1, bool movies = false)
    {
        (movies ? fields.m_nMovieCount : fields.m_nPictureCount) = list.count();
        SlideShowConfig config;
        // The configuration holds a pointer to the window's own list, which is declared before the
        // scheduler and so is destroyed after it.
        config.slides = &list;
        config.folder = "/pics";
        config.sequence = sequence;
        config.panel = panel;
        config.intervalMs = 300;
        scheduler.Configure(config);
    }

    // Unless answers are delayed, the scheduler gets its answer before its own call to LoadPicture
    // has returned.
    void LoadPicture(const std::string& path) override
    {
        loads.push_back(path);
        if (answerLater) return;
        Answer();
    }
    void Answer()
    {
        const std::string& path = loads.back();
        // The name is a copy because PictureFailed can lead to another LoadPicture, whose
        // push_back may move the strings and leave path dangling.
        std::string name = path.substr(path.rfind('/') + 1);
        if (failing.count(name)) {
            scheduler.PictureFailed();
        } else {
            shown.push_back(name);
            scheduler.PictureLoaded(dates.count(name) ? dates[name] : "");
        }
    }
    void PrefetchPicture(const std::string& path) override { prefetches.push_back(path); }
    // A name in `failing` fails at once; the others open at once unless `answerLater` is set.
    bool StartMovie(const std::string& path) override
    {
        std::string name = path.substr(path.rfind('/') + 1);
        movies.push_back(name);
        // This is tested before answerLater, so a movie can fail at once even in a test that
        // delays the other answers. Returning true without MovieStarted leaves the movie pending.
        if (failing.count(name)) return false;
        if (answerLater) return true;
        shown.push_back(name);
        scheduler.MovieStarted();
        return true;
    }
    void SetSlideTimer(std::int32_t periodMs) override { timer = periodMs; }
    void KillSlideTimer() override { timer = 0; }
    void ShowCaption(const std::string& text) override { captions.push_back(text); }
    void PostClose() override { ++closes; }

    MediaList list;
    // Members are initialised in declaration order, so this has to stay above the scheduler, which
    // is constructed with it.
    SlideFields fields;
    SlideScheduler scheduler;
    std::set<std::string> failing;
    std::map<std::string, std::string> dates;
    bool answerLater = false;
    std::vector<std::string> loads, prefetches, shown, captions, movies;
    // The period last set, or 0 once the timer has been killed.
    std::int32_t timer = 0;
    int closes = 0;
};

TEST(SlideScheduler, InTurnAFailingPictureIsSkippedAndTheCaptionNamesTheOneShown)
{
    FakeWindow w({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    w.failing = {"2.jpg"};
    w.dates["3.jpg"] = "2001:02:03 04:05:06";
    w.Start(kOrderByName);
    ASSERT_TRUE(w.scheduler.ShowNextSlide());
    // The first slide and five ticks make six slides. The failing 2.jpg uses up no tick: 3.jpg
    // follows within the same one, and after 5.jpg the turn wraps to 1.jpg.
    for (int tick = 0; tick < 5; ++tick) w.scheduler.OnSlideTimer();
    EXPECT_EQ(w.shown, (std::vector<std::string>{"1.jpg", "3.jpg", "4.jpg", "5.jpg", "1.jpg", "3.jpg"}));
    EXPECT_EQ(w.captions[1], "3　撮影日:2001:02:03 04:05:06");
    EXPECT_EQ(w.loads[1], "/pics/2.jpg");
    EXPECT_EQ(w.timer, 300);
    EXPECT_EQ(w.closes, 0);
    // After each picture the next one in turn is prefetched.
    EXPECT_EQ(w.prefetches.front(), "/pics/2.jpg");
}

TEST(SlideScheduler, WhenOnlyTheSecondOfTwoLoadsEveryTickShowsItAgain)
{
    FakeWindow w({"a.jpg", "b.jpg"});
    w.failing = {"a.jpg"};
    w.Start(kOrderByName);
    ASSERT_TRUE(w.scheduler.ShowNextSlide());
    // Each tick wraps to a.jpg, which fails, and goes on to b.jpg. By the end a.jpg has failed
    // three times, the number of attempts that ends a show of two, so a shown picture must start
    // the count of failures afresh.
    w.scheduler.OnSlideTimer();
    w.scheduler.OnSlideTimer();
    EXPECT_EQ(w.shown, (std::vector<std::string>{"b.jpg", "b.jpg", "b.jpg"}));
    EXPECT_EQ(w.closes, 0);
}

TEST(SlideScheduler, WhenEveryPictureFailsTheShowEndsAfterCountPlusOneAttempts)
{
    FakeWindow w({"a.jpg", "b.jpg", "c.jpg"});
    w.failing = {"a.jpg", "b.jpg", "c.jpg"};
    w.Start(kOrderByName);
    // A value other than 0 makes the later check prove that the timer was really stopped.
    w.timer = 999;
    EXPECT_FALSE(w.scheduler.ShowNextSlide());
    // Three names give the attempts a, b, c and a again.
    EXPECT_EQ(w.loads.size(), 4u);
    EXPECT_EQ(w.closes, 1);
    EXPECT_EQ(w.timer, 0);
    // A tick that was already queued finds the show over.
    w.scheduler.OnSlideTimer();
    EXPECT_EQ(w.loads.size(), 4u);
}

TEST(SlideScheduler, TicksWhileAPictureLoadsAreDropped)
{
    FakeWindow w({"a.jpg", "b.jpg"});
    w.answerLater = true;
    w.Start(kOrderByName);
    ASSERT_TRUE(w.scheduler.ShowNextSlide());
    EXPECT_TRUE(w.scheduler.Loading());
    w.scheduler.OnSlideTimer();
    EXPECT_EQ(w.loads.size(), 1u);
    w.Answer();
    EXPECT_FALSE(w.scheduler.Loading());
    EXPECT_EQ(w.timer, 300);
    w.scheduler.OnSlideTimer();
    EXPECT_EQ(w.loads, (std::vector<std::string>{"/pics/a.jpg", "/pics/b.jpg"}));
    // A stale answer (nothing asked for) changes nothing.
    w.Answer();
    // The call above has already answered for b.jpg, so no request stands behind this one.
    w.scheduler.PictureLoaded("");
    EXPECT_EQ(w.shown, (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(SlideScheduler, WhileTheFirstPictureLoadsTheNextOnesInTurnAreAnnouncedWrappingButNeverItself)
{
    // A slow first picture takes one worker; the other may start on the next ones meanwhile.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}, {"/pics/b.jpg", "/pics/c.jpg", "/pics/d.jpg"}},
        {{"a.jpg", "b.jpg"}, {"/pics/b.jpg"}},
        {{"a.jpg"}, {}},
    };
    for (const auto& [names, announced] : cases) {
        FakeWindow w(names);
        w.answerLater = true;
        w.Start(kOrderByName);
        ASSERT_TRUE(w.scheduler.ShowNextSlide());
        // At most three names are announced: of five, e.jpg is left out. With two, the turn after
        // b.jpg would come back to a.jpg, so the list stops there.
        EXPECT_EQ(w.prefetches, announced) << names.size();
        // Once it is on the screen, the ones after it are announced again (the loader knows them).
        w.prefetches.clear();
        w.Answer();
        EXPECT_EQ(w.prefetches, announced) << names.size();
    }
}

TEST(SlideScheduler, RandomOrderDrawsEveryStartAndLeavesTheDrawForTheMusic)
{
    FakeWindow w({"a.jpg", "b.jpg", "c.jpg"});
    w.Start(kOrderRandom);
    // The shared generator and the private reference start from the same seed, so they give the
    // same numbers as long as each slide takes exactly one draw. One draw more or less would put
    // all later comparisons out of step.
    platform::SeedRandom(1);
    platform::RuntimeRandom reference;
    reference.Seed(1);
    for (int i = 0; i < 20; ++i) {
        if (i == 0) w.scheduler.ShowNextSlide(); else w.scheduler.OnSlideTimer();
        int r = reference.Next();
        EXPECT_EQ(LastRandomDraw.load(), r);
        EXPECT_EQ(w.loads.back(), "/pics/" + w.list.entries[RandomStartIndex(3, r)].name);
    }
    // The next start is drawn only when its turn comes, so there is no known picture to announce.
    EXPECT_TRUE(w.prefetches.empty());
}

TEST(SlideScheduler, RandomOrderWithOnePictureShowsItAtEveryTick)
{
    FakeWindow w({"only.gif"});
    w.Start(kOrderRandom);
    w.scheduler.ShowNextSlide();
    for (int i = 0; i < 10; ++i) w.scheduler.OnSlideTimer();
    EXPECT_EQ(w.shown, std::vector<std::string>(11, "only.gif"));
}

TEST(SlideScheduler, RandomStartIndexFavoursTheFirstEntry)
{
    // ((n + 1) * r) / 32768, and the value n folds to 0.
    const std::int32_t cases[][3] = {
        {3, 0, 0}, {3, 8191, 0}, {3, 8192, 1}, {3, 16384, 2}, {3, 24575, 2}, {3, 24576, 0}, {3, 32767, 0},
        {1, 32767, 0}, {1, 0, 0}, {100, 32767, 0}, {100, 32440, 99}, {7, -5000, 6}, {7, -5, 0},
    };
    // With three entries, 8192 gives 4 * 8192 / 32768 = 1, while 24576 gives 3, which folds to 0;
    // the first entry thus owns two of the four shares. Division cuts towards zero: for seven
    // entries, -5000 gives -1, which wraps to 6, but -5 gives 0.
    for (const auto& c : cases) EXPECT_EQ(RandomStartIndex(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(SlideScheduler, CaptionsCutTheFirstDotAndThreeCharactersAfterIt)
{
    struct Case {
        const char* name;
        const char* date;
        CodePage cp;
        std::string expected;
    };
    // The cut starts at the first dot, not at the extension: my.photo.jpg loses ".pho". It counts
    // characters of the code page, not bytes, so the Cp932 name loses six bytes with its dot. When
    // fewer than three characters follow, as in a.b, the rest of the name goes.
    const Case cases[] = {
        {"my.photo.jpg", "2007:10:25 01:29:51", CodePage::Utf8, "myto.jpg　撮影日:2007:10:25 01:29:51"},
        {"beach.jpg", "", CodePage::Utf8, "beach"},
        {"noext", "", CodePage::Utf8, "noext"},
        {"a.b", "", CodePage::Utf8, "a"},
        {"写真.日本語です.jpg", "", CodePage::Utf8, "写真です.jpg"},
        {"\x8E\xCA.\x90\x5E\x81\x40x.bmp", "1", CodePage::Cp932,
         "\x8E\xCA.bmp\x81\x40\x8E\x42\x89\x65\x93\xFA:1"},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureCaption(c.name, c.date, c.cp), c.expected) << c.name;
    // A translated tag takes the place of the built-in one; no date, no tag.
    EXPECT_EQ(PictureCaption("my.photo.jpg", "2007:10:25 01:29:51", CodePage::Utf8, "  Taken: "),
              "myto.jpg  Taken: 2007:10:25 01:29:51");
    EXPECT_EQ(PictureCaption("beach.jpg", "", CodePage::Utf8, "  Taken: "), "beach");
}

TEST(SlideScheduler, PanelOffMakesNoCaption)
{
    FakeWindow w({"a.jpg"});
    w.Start(kOrderByName, 0);
    w.scheduler.ShowNextSlide();
    EXPECT_TRUE(w.captions.empty());
}

TEST(SlideScheduler, MoviesKeepTheirExtensionAndFailingOnesAreSkipped)
{
    FakeWindow w({"bad.avi", "clip.avi", "x.mpg"});
    w.failing = {"bad.avi"};
    w.Start(kOrderByName, 1, true);
    ASSERT_TRUE(w.scheduler.ShowNextSlide());
    EXPECT_EQ(w.shown, std::vector<std::string>{"clip.avi"});
    EXPECT_EQ(w.captions, std::vector<std::string>{"clip.avi"});
    EXPECT_EQ(w.timer, 0);  // the movie's end brings the next slide
    // The skipped bad.avi counts as well: clip.avi is the second entry.
    EXPECT_EQ(w.fields.m_nIndex, 2);

    FakeWindow none({"a.avi", "b.avi"});
    none.failing = {"a.avi", "b.avi"};
    none.Start(kOrderByName, 1, true);
    EXPECT_FALSE(none.scheduler.ShowNextSlide());
    EXPECT_EQ(none.closes, 1);
}

// Movies open on their own thread: the answer comes later, and only the one asked for last counts.
TEST(SlideScheduler, AMovieAnsweredLaterIsSkippedOrShownInTurn)
{
    FakeWindow w({"a.avi", "b.avi", "c.avi"});
    w.answerLater = true;
    w.Start(kOrderByName, 1, true);
    // With a delayed answer, true says only that a movie was asked for; the caption waits for
    // MovieStarted.
    ASSERT_TRUE(w.scheduler.ShowNextSlide());
    EXPECT_EQ(w.movies, std::vector<std::string>{"a.avi"});
    EXPECT_TRUE(w.captions.empty());
    // The failure itself makes the scheduler ask for b.avi, without a timer tick.
    w.scheduler.MovieFailed();
    EXPECT_EQ(w.movies, (std::vector<std::string>{"a.avi", "b.avi"}));
    w.scheduler.MovieStarted();
    EXPECT_EQ(w.captions, std::vector<std::string>{"b.avi"});
    EXPECT_EQ(w.fields.m_nIndex, 2);
    // An answer nobody waits for changes nothing.
    w.scheduler.MovieFailed();
    w.scheduler.MovieStarted();
    EXPECT_EQ(w.movies.size(), 2u);
    EXPECT_EQ(w.captions.size(), 1u);
    EXPECT_EQ(w.closes, 0);

    // Failures answered later end the show after count + 1 attempts, as those answered at once do.
    FakeWindow none({"a.avi", "b.avi"});
    none.answerLater = true;
    // Mixing both kinds of failure shows that they share one count.
    none.failing = {"b.avi"};
    none.Start(kOrderByName, 1, true);
    ASSERT_TRUE(none.scheduler.ShowNextSlide());
    none.scheduler.MovieFailed();  // a.avi; b.avi fails at once
    // This is the third failure for two entries, so the show closes instead of asking for b.avi
    // again.
    none.scheduler.MovieFailed();  // a.avi again
    EXPECT_EQ(none.movies, (std::vector<std::string>{"a.avi", "b.avi", "a.avi"}));
    EXPECT_EQ(none.closes, 1);
    // An answer that arrives after the close must not bring up a caption.
    none.scheduler.MovieStarted();
    EXPECT_TRUE(none.captions.empty());
}

}  // namespace
