// Adaptive levels: the score's three trigger bands read from any music so that
// their fixed levels (facts/cues.h) mean "a clear accent in this band of this
// music" rather than an absolute magnitude. Worked out once from the whole
// decoded mono mix; afterwards a value at any moment is a lookup, so the
// accents depend on the music alone, never on the frame rate, a pause, the
// speed or a seek. Pure computation, no device; used by the score and the tools.
//
// How: each band's magnitude is read every kLevelHop samples by the same
// analyser as live (audio_analysis.h). For the two accent bands (67, 72) an
// onset is a rise of the band's log magnitude over the few readings before it
// (spectral flux in one band), a local peak that clears a small floor and comes
// from an audible band. An onset becomes an accent when it is among the
// round(kAccentsPer10s * sensitivity) strongest of the kRankWindow seconds
// around it, and kAccentGap after the accent before; the band then reads over
// its level for kAccentHold seconds, and under it otherwise. So busy music gives
// about kAccentsPer10s * sensitivity accents per 10 s, sparse music one per
// clear onset, and silence none. Band 162 drives the grain continuously: it
// reads its magnitude against a high running percentile of itself (the
// kGrainPercentile over kGrainWindow seconds around the moment), scaled so that
// crossing that percentile crosses the band's level.
#pragma once

#include <array>
#include <vector>

namespace canopy {

inline constexpr int kLevelHop = 256;           // samples at 44100 Hz between two readings
inline constexpr double kAccentHold = 0.1;      // s an accent reads over its level
inline constexpr double kAccentGap = 0.15;      // s from one accent to the next, at least
inline constexpr double kAccentsPer10s = 8.0;   // the rate aimed at in busy music, times S
inline constexpr double kRankWindow = 10.0;     // s around an onset it is ranked in
inline constexpr double kGrainWindow = 6.0;     // s around a moment the grain's reference spans
inline constexpr double kGrainPercentile = 0.85; // of band 162 in that span: its level
inline constexpr double kMinSensitivity = 0.25, kMaxSensitivity = 4.0;

class AdaptiveLevels {
  public:
    AdaptiveLevels() = default; // no music: every band reads 0 and nothing fires
    // Analyses `mono` (the music's mono mix at 44100 Hz, the whole file) with the
    // given sensitivity (kMinSensitivity..kMaxSensitivity; clamped).
    AdaptiveLevels(const std::vector<float>& mono, double sensitivity);

    // The value the trigger of kTriggerBands[trigger] compares with its level at
    // `seconds` of the music, 0..1. Before 0 and past the end: 0.
    float value(int trigger, double seconds) const;
    // Writes the three trigger bands' values at `seconds` into `bands` (512
    // magnitudes), leaving every other band as it is.
    void apply(double seconds, float* bands) const;
    // The accents of an accent band (trigger 0 or 1), start times in seconds, in order.
    const std::vector<double>& accents(int trigger) const;
    double sensitivity() const { return sensitivity_; }

  private:
    double sensitivity_ = 1.0;
    // Per trigger band, one reading per kLevelHop samples: the value at that reading.
    std::array<std::vector<float>, 3> values_;
    std::array<std::vector<double>, 2> accents_;
};

} // namespace canopy
