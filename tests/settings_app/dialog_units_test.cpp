// Dialog units to pixels, and the numbers the settings buttons turn into.
#include "settings_app/dialog_units.h"
#include "settings_app/settings_codes.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(285, 6, 4), 428);  // 427.5
    EXPECT_EQ(MulDiv(13, 7, 4), 23);    // 22.75
    EXPECT_EQ(MulDiv(11, 7, 4), 19);    // 19.25
    EXPECT_EQ(MulDiv(-285, 6, 4), -428);
    EXPECT_EQ(MulDiv(5, 3, -2), -8);    // -7.5
    EXPECT_EQ(MulDiv(5, 3, 0), 0);
}

TEST(DialogUnits, BaseUnitsAreTheRoundedAverageLetterWidthAndTheHeight)
{
    EXPECT_EQ(BaseUnitsFromFont(312, 12).cx, 6);  // 6.0
    EXPECT_EQ(BaseUnitsFromFont(369, 13).cx, 7);  // 7.1
    EXPECT_EQ(BaseUnitsFromFont(338, 13).cx, 7);  // 6.5 rounds up
    EXPECT_EQ(BaseUnitsFromFont(337, 13).cx, 6);  // 6.48
    EXPECT_EQ(BaseUnitsFromFont(369, 13).cy, 13);
}

TEST(DialogUnits, EachCoordinateIsConvertedOnItsOwn)
{
    // The OK button of the settings dialog with a 6 x 12 font.
    EXPECT_EQ(MapDialogRect({285, 172, 54, 14}, {6, 12}), (PixelRect{428, 258, 81, 21}));
    // The whole dialog with a 7 x 13 font.
    EXPECT_EQ(MapDialogRect({0, 0, 355, 258}, {7, 13}), (PixelRect{0, 0, 621, 419}));
}

// A row of a group box (0..100) holding a label (10..40) and a slider (45..95), beside a button
// (110..150); under them a long edit box (0..150).
TEST(GrowToFit, ALongTextWidensItsControlAndGroupAndMovesWhatLiesRightOfIt)
{
    const std::vector<PixelRect> layout = {
        {0, 0, 100, 50}, {10, 20, 30, 10}, {45, 20, 50, 20}, {110, 20, 40, 14}, {0, 60, 150, 14}};
    struct Case {
        const char* what;
        std::vector<int> needed;
        std::vector<PixelRect> grown;
        int width;
    };
    const Case cases[] = {
        {"everything fits", {0, 30, 0, 40, 0}, layout, 160},
        {"the label lacks 12", {0, 42, 0, 0, 0},
         {{0, 0, 112, 50}, {10, 20, 42, 10}, {57, 20, 50, 20}, {122, 20, 40, 14}, {0, 60, 162, 14}}, 172},
        {"the button lacks 5", {0, 0, 0, 45, 0},
         {{0, 0, 100, 50}, {10, 20, 30, 10}, {45, 20, 50, 20}, {110, 20, 45, 14}, {0, 60, 155, 14}}, 165},
        {"the group's title lacks 8 and the label 6: the label's column first widens the group by 6, then 2 more",
         {108, 36, 0, 0, 0},
         {{0, 0, 108, 50}, {10, 20, 36, 10}, {51, 20, 50, 20}, {118, 20, 40, 14}, {0, 60, 158, 14}}, 168},
    };
    for (const Case& c : cases) {
        std::vector<PixelRect> rects = layout;
        EXPECT_EQ(GrowToFit(rects, c.needed, 160), c.width) << c.what;
        EXPECT_EQ(rects, c.grown) << c.what;
    }
}

TEST(SettingsCodes, AGroupWritesTheLastCheckedButtonOrZero)
{
    EXPECT_EQ(GroupCode({false, false, false}), 0);
    EXPECT_EQ(GroupCode({true, false, false}), 1);
    EXPECT_EQ(GroupCode({false, true, false}), 2);
    EXPECT_EQ(GroupCode({false, false, true}), 3);
    EXPECT_EQ(GroupCode({true, false, true}), 3);  // a later checked button wins
    EXPECT_EQ(GroupCode({true, true, false}), 2);
}

TEST(SettingsCodes, ExitTriggersAddUpToTheStopBits)
{
    EXPECT_EQ(StopBits(false, false, false), 0);
    EXPECT_EQ(StopBits(true, false, true), 5);
    EXPECT_EQ(StopBits(false, true, false), 2);
    EXPECT_EQ(StopBits(true, true, true), 7);
}

}  // namespace
