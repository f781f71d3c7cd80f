// Where the score's bands come from. The route of a frame's spectrum, in one place:
//
//   a SpectrumSource            the music as heard (music.cpp: the sound layer's
//     |                         analyser at the heard playhead, or the decoded file
//     |                         at the demo time away from real speed), the decoded
//     |                         track at a frame's time (a recording, the
//     |                         benchmarks), or fixed bands (the warm-up, a paused
//     |                         moment drawn again, tests); with adaptive levels
//     |                         (audio/adaptive_levels.h) the first two read their
//     |                         trigger bands through them (LevelledSpectrum)
//   musicSpectrum()             the bands of the source in use: a scoped override,
//     |                         else the score's inputs (ScoreInputs::spectrum),
//     |                         else the music as heard
//   `spectrum` (schedule.h)     read once per frame of the main sequence
//     |
//   spectrumTriggers, the overlay's bars, the still frame's copy
//
// Main thread only; no GL.
#pragma once

#include "audio/adaptive_levels.h"
#include "audio/audio_analysis.h"

#include <array>
#include <functional>
#include <vector>

namespace canopy {

class SpectrumSource {
  public:
    virtual ~SpectrumSource() = default;
    // The 512 magnitudes of the frame about to be drawn (band k centred on
    // k * 44100 / 1024 Hz, 0..1), or null for silence. Valid until the next call.
    virtual const float* bands() = 0;
};

// The decoded music at a demo time: the spectrum the live analyser gives when
// the music is heard at that moment (audio_analysis.h: spectrumAt), from the 1024
// samples of the mono mix ending there. Silent without a mix.
class DecodedSpectrum final : public SpectrumSource {
  public:
    // `mono`: the music's mono mix at 44100 Hz, kept by the caller while this
    // lives; `demoSeconds`: the demo time of the frame the next bands() is for.
    DecodedSpectrum(const std::vector<float>& mono, std::function<double()> demoSeconds);
    const float* bands() override;

  private:
    const std::vector<float>& mono_;
    std::function<double()> demoSeconds_;
    std::array<float, kSpectrumBands> bands_{};
};

// Another source's bands with the three trigger bands read through adaptive
// levels at the music's time: silent where that source is.
class LevelledSpectrum final : public SpectrumSource {
  public:
    // `raw` and `levels` are kept by the caller while this lives; `musicSeconds`
    // is the moment of the music the bands are for.
    LevelledSpectrum(SpectrumSource& raw, const AdaptiveLevels& levels,
                     std::function<double()> musicSeconds);
    const float* bands() override;

  private:
    SpectrumSource& raw_;
    const AdaptiveLevels& levels_;
    std::function<double()> musicSeconds_;
    std::array<float, kSpectrumBands> bands_{};
};

// Bands set by hand: silence until set, then the same bands every frame.
class FixedSpectrum final : public SpectrumSource {
  public:
    FixedSpectrum() = default;           // silence
    explicit FixedSpectrum(float level); // every band at `level`
    // Copies 512 magnitudes (its own bands() included); null means silence.
    void set(const float* bands);
    const float* bands() override;

  private:
    std::array<float, kSpectrumBands> bands_{};
    bool silent_ = true;
};

// While it lives, `source` gives the bands in place of every other (the warm-up,
// a paused moment drawn again); the one it replaced comes back after it. Nests.
class ScopedSpectrum {
  public:
    explicit ScopedSpectrum(SpectrumSource& source);
    ~ScopedSpectrum();
    ScopedSpectrum(const ScopedSpectrum&) = delete;
    ScopedSpectrum& operator=(const ScopedSpectrum&) = delete;

  private:
    SpectrumSource* replaced_;
};

// The source the bands come from now when it is not the music as heard: a
// scoped override, else the score's inputs; null for the music itself.
SpectrumSource* chosenSpectrum();

} // namespace canopy
