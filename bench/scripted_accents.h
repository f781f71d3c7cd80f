// The benchmarks' stand-in for music without a soundtrack: a spectrum source
// with an accent every 1.3 s on band 67, one half-way between on band 72, and
// band 162 swelling slowly and now and then crossing its flash level, at the
// demo time of the frame (demo_time.h). Header only; for benchmarks that link
// the score.
#pragma once

#include "driver/score/demo_time.h"
#include "driver/score/spectrum_source.h"
#include "facts/cues.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace canopy_bench {

class ScriptedAccents final : public canopy::SpectrumSource {
  public:
    const float* bands() override {
        using namespace canopy::score;
        const float t = canopy::demoTime();
        const float phase = std::fmod(t, 1.3f);
        std::fill(std::begin(bands_), std::end(bands_), 0.0f);
        bands_[kAccent.band] = phase < 0.1f ? 0.3f : 0.02f;
        bands_[kSecondAccent.band] = (phase > 0.65f && phase < 0.75f) ? 0.2f : 0.01f;
        bands_[kHigh.band] = 0.03f + 0.2f * std::pow(0.5f + 0.5f * std::sin(0.7f * t + 2.5f), 8.0f);
        return bands_;
    }

  private:
    float bands_[canopy::kSpectrumBands] = {};
};

} // namespace canopy_bench
