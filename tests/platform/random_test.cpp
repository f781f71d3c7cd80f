// The generator must give the same sequence on every platform.
#include "platform/random.h"

#include <gtest/gtest.h>

TEST(Random, SeedOneGivesTheKnownSequence) {
    // The generator's state is shared by all callers, so each test seeds it before drawing.
    canopy::seedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(canopy::nextRandom(), value);
}

TEST(Random, ValuesStayInFifteenBitsAndReseedingRepeats) {
    canopy::seedRandom(123456789u);
    std::vector<int> first;
    for (int i = 0; i < 10000; ++i) {
        int v = canopy::nextRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, canopy::kRandMax);
        // The values are kept in order, because reseeding must repeat the sequence and not just
        // the same set.
        first.push_back(v);
    }
    canopy::seedRandom(123456789u);
    for (int v : first)
        ASSERT_EQ(canopy::nextRandom(), v);
}

TEST(Random, FractionIsValueOver32767) {
    canopy::seedRandom(7);
    int v = canopy::nextRandom();
    // Seeding again makes randomFraction() draw the same value as v. A draw of 32767 would give
    // exactly 1.
    canopy::seedRandom(7);
    EXPECT_FLOAT_EQ(canopy::randomFraction(), static_cast<float>(v) / 32767.0f);
}
