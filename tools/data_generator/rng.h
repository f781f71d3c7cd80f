// A small seeded generator for the asset generator: every picture, model and
// piece of music draws from its own instance, so the output never changes
// between runs and one asset's tweaks leave the others' bytes alone.
#pragma once

#include <cstdint>

namespace canopy::datagen {

class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // splitmix64: tiny, fast and well mixed.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Uniform in [-1, 1): noise samples.
    float noise() { return static_cast<float>(unit() * 2.0 - 1.0); }
    // 0 .. n-1.
    int below(int n) { return static_cast<int>(unit() * n); }
    bool chance(double p) { return unit() < p; }

  private:
    std::uint64_t state_;
};

} // namespace canopy::datagen
