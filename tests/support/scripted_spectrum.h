// A spectrum source whose bands a test (or a benchmark) works out itself, each
// frame, with a function of its own. Header only; for folders that link the score.
#pragma once

#include "driver/score/spectrum_source.h"

#include <functional>
#include <memory>
#include <utility>

namespace canopy_test {

class ScriptedSpectrum final : public canopy::SpectrumSource {
  public:
    // `script` gives the frame's 512 magnitudes, or null for silence.
    explicit ScriptedSpectrum(std::function<const float*()> script) : script_(std::move(script)) {}
    const float* bands() override { return script_(); }

  private:
    std::function<const float*()> script_;
};

inline std::shared_ptr<canopy::SpectrumSource>
scriptedSource(std::function<const float*()> script) {
    return std::make_shared<ScriptedSpectrum>(std::move(script));
}

} // namespace canopy_test
