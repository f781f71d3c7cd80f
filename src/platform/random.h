// The presentation's one random generator, the same sequence on every platform.
// state = state * 214013 + 2531011 (mod 2^32); value = (state >> 16) & 0x7FFF.
// Seed 1 gives 41, 18467, 6334, 26500, 19169. Every random draw goes through here.
//
// The C library's rand and srand are poisoned below: a draw that forgets the
// canopy:: qualifier would compile, take another sequence and quietly break
// reproducible runs, so any mention of them after this header fails the build.
#pragma once

// The standard headers that mention rand are read before the poison, so their own
// uses (std::random_shuffle calls std::rand) still compile.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdlib.h>

namespace canopy {

constexpr int kRandMax = 32767;

void seedRandom(std::uint32_t seed);

// Next value in 0..kRandMax.
int nextRandom();

// A random fraction: nextRandom() / 32767, 0 to 1 inclusive, in float as the
// effects use it.
float randomFraction();

// The generator's state, so a test can check how many draws were taken.
std::uint32_t randState();

} // namespace canopy

#pragma GCC poison rand srand
