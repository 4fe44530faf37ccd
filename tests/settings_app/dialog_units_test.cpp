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
