// Linear congruential generator with 15-bit output.
#include "platform/random.h"

namespace canopy {
namespace {
std::uint32_t state = 1; // an unseeded generator behaves as seeded with 1
}

void seedRandom(std::uint32_t seed) {
    state = seed;
}

int nextRandom() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

float randomFraction() {
    return static_cast<float>(nextRandom()) / 32767.0f;
}

std::uint32_t randState() {
    return state;
}

} // namespace canopy
