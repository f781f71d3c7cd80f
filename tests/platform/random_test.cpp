// The generator must give the same sequence on every platform.
#include "platform/random.h"

#include <gtest/gtest.h>

TEST(Random, SeedOneGivesTheKnownSequence) {
    canopy::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(canopy::rand(), value);
}

TEST(Random, ValuesStayInFifteenBitsAndReseedingRepeats) {
    canopy::srand(123456789u);
    std::vector<int> first;
    for (int i = 0; i < 10000; ++i) {
        int v = canopy::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, canopy::kRandMax);
        first.push_back(v);
    }
    canopy::srand(123456789u);
    for (int v : first)
        ASSERT_EQ(canopy::rand(), v);
}

TEST(Random, FractionIsValueOver32767) {
    canopy::srand(7);
    int v = canopy::rand();
    canopy::srand(7);
    EXPECT_FLOAT_EQ(canopy::randomFraction(), static_cast<float>(v) / 32767.0f);
}
