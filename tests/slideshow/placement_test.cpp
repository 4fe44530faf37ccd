/*
 * Checks the rectangle that PlacePicture computes for a picture in a client area, from both sizes
 * alone. The picture may use the client area less one pixel on each side. Smaller pictures keep
 * their size, larger ones shrink in proportion, and an empty rectangle means there is nothing to
 * draw.
 */
#include "slideshow/placement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* what;
    std::int32_t clientWidth, clientHeight, pictureWidth, pictureHeight;
    SlideRect expected;
};

TEST(PicturePlacement, OnA1024By768ScreenTheAreaIs1022By766)
{
    // For 2000 x 1000 the width becomes 1022 and the height 1000 * 1022 / 2000 = 511; y is (768 -
    // 511) / 2, cut to 128.
    const PlacementCase cases[] = {
        {"smaller in both directions: own size, centred", 1024, 768, 640, 400, {192, 184, 640, 400}},
        {"exactly as wide as the area goes through the scaling rule", 1024, 768, 1022, 500, {1, 134, 1022, 500}},
        {"the width decides", 1024, 768, 2000, 1000, {1, 128, 1022, 511}},
        {"the height decides", 1024, 768, 1000, 2000, {320, 1, 383, 766}},
        {"as high as the area, narrower", 1024, 768, 500, 766, {262, 1, 500, 766}},
        {"equal quotients: the width decides", 1024, 768, 2044, 1532, {1, 1, 1022, 766}},
        {"one pixel", 1024, 768, 1, 1, {511, 383, 1, 1}},
        {"a huge picture does not overflow", 1024, 768, 2000000000, 1000000000, {1, 128, 1022, 511}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlacePicture(c.clientWidth, c.clientHeight, c.pictureWidth, c.pictureHeight), c.expected) << c.what;
    }
}

TEST(PicturePlacement, SizesOfZeroOrUnknownDrawNothingAndDivideByNothing)
{
    // The last row has valid sizes, but its height of 1 * 1022 / 100000 is cut to 0.
    const std::int32_t sizes[][4] = {
        {1024, 768, 0, 100}, {1024, 768, 100, 0}, {1024, 768, -1, -1}, {1024, 768, -1, 100},
        {2, 2, 10, 10},      {0, 0, 10, 10},      {1, 500, 10, 10},    {1024, 768, 100000, 1},
    };
    for (const auto& s : sizes) {
        EXPECT_TRUE(PlacePicture(s[0], s[1], s[2], s[3]).IsEmpty()) << s[0] << "x" << s[1] << " " << s[2] << "x" << s[3];
    }
}

}  // namespace
