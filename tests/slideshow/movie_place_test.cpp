// Where a movie lands in the window for each size mode.
#include "slideshow/movie_place.h"

#include <gtest/gtest.h>

using platform::MovieRect;

namespace {

// A size mode turns into a fit flag plus a scale in percent. Codes other than 2 and 3, including 0
// and negative ones, must end in the fit mode instead of being rejected.
TEST(MovieSizeMode, TwoIsActualThreeIsDoubleAnythingElseFits)
{
    struct Case {
        std::int32_t mvSize;
        bool fit;
        std::int32_t scale;
    };
    for (const Case& c : {Case{1, true, 100}, Case{2, false, 100}, Case{3, false, 200}, Case{0, true, 100},
                          Case{4, true, 100}, Case{-1, true, 100}}) {
        MovieSizeMode mode = MovieSizeModeFor(c.mvSize);
        EXPECT_EQ(mode.fit, c.fit) << c.mvSize;
        EXPECT_EQ(mode.scale, c.scale) << c.mvSize;
    }
}

struct PlaceCase {
    const char* what;
    std::int32_t mvSize, w, h;
    MovieRect expected;
};

TEST(PlaceMovieRect, ScalesSnapsAndCentresInA1024By768Window)
{
    // The scale is a whole percentage, cut rather than rounded. For 352 x 240, 102400 / 352 gives
    // 290, so the width is 1020 and the height 696; the width then snaps to 1024 and y is (768 -
    // 696) / 2 = 36. A scale whose result exceeds the window falls back to the fitting one: 640 x
    // 480 doubled would be 1280 x 960, so it gets 160 %.
    const PlaceCase cases[] = {
        {"full screen: 320 %", 1, 320, 240, {0, 0, 1024, 768}},
        {"full screen: 290 %, width snaps from 1020", 1, 352, 240, {0, 36, 1024, 696}},
        {"actual size, centred", 2, 320, 240, {352, 264, 320, 240}},
        {"double does not fit: 160 %", 3, 640, 480, {0, 0, 1024, 768}},
        {"actual size too large: 80 %", 2, 1280, 720, {0, 96, 1024, 576}},
        {"4 short of the width snaps, 8 short of the height does not", 2, 1020, 760, {0, 4, 1024, 760}},
        {"fitting a movie larger than the window shrinks it", 1, 2048, 1024, {0, 128, 1024, 512}},
        {"double size that fits", 3, 160, 120, {352, 264, 320, 240}},
        {"a one-pixel movie fills the window", 1, 1, 1, {128, 0, 768, 768}},
    };
    for (const PlaceCase& c : cases) {
        MovieSizeMode mode = MovieSizeModeFor(c.mvSize);
        std::optional<MovieRect> r = PlaceMovieRect(c.w, c.h, 1024, 768, mode.fit, mode.scale);
        // This must be an ASSERT: the next check dereferences the optional.
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, c.expected) << c.what << ": got (" << r->x << ", " << r->y << ") " << r->width << " x "
                                  << r->height;
    }
}

TEST(PlaceMovieRect, NothingToPlaceGivesNoRectangle)
{
    struct Case {
        const char* what;
        std::int32_t w, h, W, H;
        bool fit;
        std::int32_t scale;
    };
    // A result can also vanish through the whole percentage: 1024 * 100 / 200000 is 0, which
    // leaves a movie without width.
    const Case cases[] = {
        {"zero width", 0, 240, 1024, 768, true, 100},
        {"zero height", 320, 0, 1024, 768, false, 100},
        {"negative size", -320, 240, 1024, 768, false, 100},
        {"window without area", 320, 240, 0, 0, true, 100},
        {"more than a hundred times wider than the window", 200000, 10, 1024, 768, true, 100},
        // 32-bit products would overflow here: the movie must still shrink to nothing, not wrap.
        {"huge at double size", 20000000, 20000000, 1024, 768, false, 200},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PlaceMovieRect(c.w, c.h, c.W, c.H, c.fit, c.scale)) << c.what;
    }
}

}  // namespace
