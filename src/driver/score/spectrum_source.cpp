// The spectrum sources that need no sound layer, and the choice between them.
#include "driver/score/spectrum_source.h"

#include "audio/audio_analysis.h"
#include "driver/score/score_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace canopy {

namespace {

// Not owned: the source must outlive the ScopedSpectrum that put it here.
SpectrumSource* scopedSource = nullptr; // the innermost ScopedSpectrum's, or null

} // namespace

DecodedSpectrum::DecodedSpectrum(const std::vector<float>& mono,
                                 std::function<double()> demoSeconds)
    : mono_(mono), demoSeconds_(std::move(demoSeconds)) {}

const float* DecodedSpectrum::bands() {
    if (mono_.empty())
        return nullptr;
    // The time becomes the nearest sample index: at 44100 Hz, 2.5 s gives sample 110250.
    spectrumAt(mono_, std::lround(demoSeconds_() * kAnalysisRate), bands_.data());
    return bands_.data();
}

LevelledSpectrum::LevelledSpectrum(SpectrumSource& raw, const AdaptiveLevels& levels,
                                   std::function<double()> musicSeconds)
    : raw_(raw), levels_(levels), musicSeconds_(std::move(musicSeconds)) {}

const float* LevelledSpectrum::bands() {
    const float* raw = raw_.bands();
    if (!raw)
        return nullptr;
    // The levels rewrite bands in place, so they work on a copy. A source that returns the same
    // buffer every frame would otherwise have them applied twice.
    std::copy(raw, raw + kSpectrumBands, bands_.begin());
    levels_.apply(musicSeconds_(), bands_.data());
    return bands_.data();
}

FixedSpectrum::FixedSpectrum(float level) : silent_(false) {
    bands_.fill(level);
}

void FixedSpectrum::set(const float* bands) {
    silent_ = bands == nullptr;
    // Null only sets the flag and leaves the old bands stored. Its own array is skipped, as
    // std::copy must not write onto the start of its source.
    if (bands && bands != bands_.data())
        std::copy(bands, bands + kSpectrumBands, bands_.begin());
}

const float* FixedSpectrum::bands() {
    return silent_ ? nullptr : bands_.data();
}

ScopedSpectrum::ScopedSpectrum(SpectrumSource& source) : replaced_(scopedSource) {
    scopedSource = &source;
}

// Puts back the saved pointer, so overrides must end in the reverse order of their making, as
// locals in nested blocks do.
ScopedSpectrum::~ScopedSpectrum() {
    scopedSource = replaced_;
}

SpectrumSource* chosenSpectrum() {
    if (scopedSource)
        return scopedSource;
    // The score's inputs keep ownership, so the pointer holds only while they keep that source.
    return scoreState.start.inputs.spectrum.get();
}

} // namespace canopy
