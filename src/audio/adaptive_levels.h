// Adaptive levels: the score's three trigger bands read from any music so that
// their fixed levels (facts/cues.h) mean "a clear accent in this band of this
// music" rather than an absolute magnitude. Worked out once from the whole
// decoded mono mix; afterwards a value at any moment is a lookup, so the
// accents depend on the music alone, never on the frame rate, a pause, the
// speed or a seek. Pure computation, no device; used by the score and the tools.
//
// How: each band's magnitude is read every kLevelHop samples by the same
// analyser as live (audio_analysis.h). An onset is a rise of the band's log
// magnitude over the few readings before it (spectral flux in one band), a
// local peak that clears a small floor and comes from an audible band. An
// onset becomes an accent when it is among the round(rate * sensitivity)
// strongest of the kRankWindow seconds around it and at least the band's gap
// after the accent before; the band then reads over its level for the band's
// hold, and under it otherwise. So busy music gives about rate * sensitivity
// accents per 10 s, sparse music one per clear onset, and silence none.
//
// The rules per band (AccentRule) follow what each band starts. Band 67 starts
// the flash: its accents come at least half a second apart, so they alone never
// flash more than twice a second. Band 72 starts only the second disc. Band 162
// drives the grain: its accents (the grain at full and a coin for a flash) are
// rarer and held a little longer, as the score's own music has them; between
// them it reads a slow envelope of the band against its own running percentile,
// so the grain breathes with the music without flickering.
#pragma once

#include <array>
#include <vector>

namespace canopy {

inline constexpr int kLevelHop = 256;       // samples at 44100 Hz between two readings
inline constexpr double kRankWindow = 10.0; // s around an onset it is ranked in
inline constexpr double kMinSensitivity = 0.25, kMaxSensitivity = 4.0;

struct AccentRule {
    double per10s; // accents aimed at in busy music, times the sensitivity
    double gap;    // s from one accent to the next, at least
    double hold;   // s an accent reads over its level
};
// In the order of score::kTriggerBands: 67, 72, 162.
inline constexpr AccentRule kAccentRules[3] = {{8.0, 0.5, 0.1}, {8.0, 0.15, 0.1}, {4.0, 0.5, 0.2}};

class AdaptiveLevels {
  public:
    AdaptiveLevels() = default; // no music: every band reads 0 and nothing fires
    // Analyses `mono` (the music's mono mix at 44100 Hz, the whole file) with the
    // given sensitivity (kMinSensitivity..kMaxSensitivity; clamped).
    AdaptiveLevels(const std::vector<float>& mono, double sensitivity);

    // The three trigger bands' magnitudes, in the order of score::kTriggerBands, at
    // every kLevelHop samples of the mono mix (reading i as spectrumAt gives it at
    // sample i * kLevelHop, samples / kLevelHop + 1 of them; none for no music):
    // all the levels are worked out from, so music read as it streams needs only these.
    using Readings = std::array<std::vector<float>, 3>;
    AdaptiveLevels(const Readings& readings, double sensitivity);

    // The value the trigger of kTriggerBands[trigger] compares with its level at
    // `seconds` of the music, 0..1. Before 0 and past the end: 0.
    float value(int trigger, double seconds) const;
    // Writes the three trigger bands' values at `seconds` into `bands` (512
    // magnitudes), leaving every other band as it is.
    void apply(double seconds, float* bands) const;
    // The accents of a trigger band, start times in seconds, in order.
    const std::vector<double>& accents(int trigger) const;
    double sensitivity() const { return sensitivity_; }

  private:
    double sensitivity_ = 1.0;
    // Per trigger band, one reading per kLevelHop samples: the value at that reading.
    std::array<std::vector<float>, 3> values_;
    std::array<std::vector<double>, 3> accents_;
};

} // namespace canopy
