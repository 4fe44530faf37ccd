/*
 * Pins RuntimeRandom to known values for two seeds and checks that its output stays within 0 to
 * 32767.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeRandom, GivesTheRunTimeSequence)
{
    // The first values of the Windows run-time's rand() after srand(1) and srand(42).
    platform::RuntimeRandom r;
    r.Seed(1);
    const int fromOne[] = {41, 18467, 6334, 26500, 19169};
    for (int v : fromOne) EXPECT_EQ(r.Next(), v);
    // Seeding the same object again must restart the sequence, whatever was drawn before.
    r.Seed(42);
    const int fromFortyTwo[] = {175, 400, 17869, 30056, 16083};
    for (int v : fromFortyTwo) EXPECT_EQ(r.Next(), v);
}

TEST(RuntimeRandom, StaysInRangeAcrossTheWholePeriodSample)
{
    platform::RuntimeRandom r;
    r.Seed(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        int v = r.Next();
        // An ASSERT stops at the first bad value instead of reporting up to 100,000 of them.
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

}  // namespace
