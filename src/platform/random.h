// The presentation's one random generator, the same sequence on every platform.
// state = state * 214013 + 2531011 (mod 2^32); value = (state >> 16) & 0x7FFF.
// Seed 1 gives 41, 18467, 6334, 26500, 19169. Every random draw goes through here.
#pragma once

#include <cstdint>

namespace canopy {

constexpr int kRandMax = 32767;

void srand(std::uint32_t seed);

// Next value in 0..kRandMax.
int rand();

// A random fraction: rand() / 32767, 0 to 1 inclusive, in float as the effects use it.
float randomFraction();

// The generator's state, so a test can check how many draws were taken.
std::uint32_t randState();

} // namespace canopy
