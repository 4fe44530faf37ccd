/*
 * Calls the exit decisions directly with hand-built slide fields, so no window or display is
 * involved. Keys and clicks depend on the mask alone, while mouse moves also depend on the
 * position an earlier call stored in the same fields.
 */
#include "saver/exit_triggers.h"

#include <gtest/gtest.h>

namespace {

SlideFields WithMask(std::int32_t mask)
{
    SlideFields f;
    f.m_nExitMask = mask;
    return f;
}

TEST(ExitTriggers, KeysAndClicksEndTheShowOnlyWithTheirBit)
{
    struct Case {
        std::int32_t mask;
        ExitDecision key, altKey, click;
    };
    const ExitDecision none{};
    const ExitDecision key{false, true, "key"};
    const ExitDecision altKey{true, true, "key"};
    const ExitDecision click{true, true, "click"};
    // 8 | 3 is 11: bit 2 lets a click end the show, the missing bit 4 keeps keys out, and bit 8
    // adds nothing.
    const Case cases[] = {
        {0, none, none, none},     {1, none, none, none},         {2, none, none, click},
        {4, key, altKey, none},    {7, key, altKey, click},       {8 | 3, none, none, click},
    };
    for (const auto& c : cases) {
        SlideFields f = WithMask(c.mask);
        EXPECT_EQ(OnKeyDown(f, false), c.key) << c.mask;
        EXPECT_EQ(OnKeyDown(f, true), c.altKey) << c.mask;
        EXPECT_EQ(OnButtonDown(f), c.click) << c.mask;
    }
}

TEST(ExitTriggers, TheFirstMousePositionIsOnlyRecordedAndLaterOnesCompareWithIt)
{
    // One object serves all the calls, since the first position lives in it.
    SlideFields f = WithMask(1);
    EXPECT_EQ(OnMouseMove(f, 300, 200), ExitDecision{});
    EXPECT_EQ(f.m_ptFirstMouse.x, 300);
    EXPECT_EQ(f.m_ptFirstMouse.y, 200);
    EXPECT_EQ(OnMouseMove(f, 300, 200), ExitDecision{});
    const ExitDecision end{true, true, "mouse"};
    EXPECT_EQ(OnMouseMove(f, 301, 200), end);  // one pixel of jitter is enough
    EXPECT_EQ(OnMouseMove(f, 300, 199), end);
    EXPECT_EQ(f.m_ptFirstMouse.x, 300);  // never updated again

    // 6 lacks bit 1: no move ends the show, yet the first position is still recorded.
    SlideFields still = WithMask(6);
    EXPECT_EQ(OnMouseMove(still, 10, 10), ExitDecision{});
    EXPECT_EQ(OnMouseMove(still, 500, 500), ExitDecision{});
    EXPECT_EQ(still.m_ptFirstMouse.x, 10);
}

TEST(ExitTriggers, LosingTheActivationEndsTheShowWhateverTheMask)
{
    // The call takes no fields, so no mask can influence it.
    EXPECT_EQ(OnDeactivate(), (ExitDecision{true, true, "deactivate"}));
}

}  // namespace
