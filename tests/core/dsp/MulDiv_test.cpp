#include "core/dsp/MulDiv.h"

#include <gtest/gtest.h>

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesOverflow) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {999, 50000, 100000, 500},    // 499.5 rounds up
        {-999, 50000, 100000, -500},  // -499.5 rounds down
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {-2, 1, 3, -1},
        {5, 1, -2, -3},               // a negative divisor flips the sign
        {-5, -1, 2, 3},
        {7, 0, 5, 0},
        {1, 1, 0, -1},                // no divisor
        {2147483, 100000, 100, 2147483000},
        {2147484, 100000, 100, -1},   // beyond 32 bits
        {32767, 100000, 1, -1},
        {-2147483647, 1, 1, -2147483647},
        {-2147483647 - 1, 1, 1, -1},  // -2^31 is outside the result range
    };
    for (const Case& t : cases)
        EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << " * " << t.b << " / " << t.c;
    EXPECT_EQ(MulDiv64(32767, 100000, 1), 3276700000);
    EXPECT_EQ(MulDiv64(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv64(INT64_MAX, 2, 4), INT64_MAX / 2 + 1);  // past 64 bits in between
    EXPECT_EQ(MulDiv64(INT64_MAX - 1, 1, 2), INT64_MAX / 2);
    EXPECT_EQ(MulDiv64(7, 3, -2), -11);
}
