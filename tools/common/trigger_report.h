// How a piece of music drives the presentation's spectrum triggers: the score's
// trigger bands (facts/cues.h) traced at 60 frames a second with the offline
// analyser, and a summary per section of the piece. Shared by the data
// generator (which tunes its music by it) and `canopy-inspect triggers`.
// Pure computation on the mono mix; no I/O. Needs canopy_platform.
#pragma once

#include "audio/adaptive_levels.h"
#include "facts/cues.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace canopy::tools {

// The traced bands, in the order of score::kTriggerBands.
inline constexpr std::size_t kTracedBands = std::size(score::kTriggerBands);
// Where the grain band sits among them: its targets differ from the accents'.
inline constexpr std::size_t kGrainIndex = 2;
static_assert(score::kTriggerBands[kGrainIndex].band == score::kHigh.band);

inline constexpr double kTraceFps = 60.0; // frames per second of the trace

// "band 67 > 0.1" for trigger band k, from the score's facts.
std::string bandLabel(std::size_t k);

// The traced bands, frame i taken with the playhead at round(i / 60 s * 44100).
struct TriggerTrace {
    std::array<std::vector<float>, kTracedBands> bands;
    size_t frames() const { return bands[0].size(); }
};

// The bands as the score compares them: the analyser's magnitudes, or with
// `levels` (the adaptive levels of this mix) their values at i / 60 s.
TriggerTrace traceTriggers(const std::vector<float>& mono, const AdaptiveLevels* levels = nullptr);
// The adaptive levels' trace for music `samples` long (at 44100 Hz), which needs
// nothing of the samples themselves.
TriggerTrace traceLevels(size_t samples, const AdaptiveLevels& levels);

// The largest traced value of each band over the piece.
std::array<float, kTracedBands> tracePeaks(const TriggerTrace& trace);

struct TracedAccent {
    double seconds; // the first frame over the level
    int band;       // the spectrum band
};
// Every separate run over a band's level, the three bands together in time
// order (at one time, in the score's order of bands).
std::vector<TracedAccent> tracedAccents(const TriggerTrace& trace);

enum class SectionKind {
    Quiet,  // the grain band should stay under its level nearly always
    Busy,   // the grain band should be over it in 5% to 30% of the frames
    Unknown // nothing asked of the grain band (a file of unknown arrangement)
};

struct TriggerSection {
    std::string name;
    double start; // seconds
    double end;   // seconds
    SectionKind kind;
};

struct BandStats {
    int accents = 0;          // separate runs over the level starting in the section
    double accentsPer10s = 0; // accents per 10 s of the section
    double longestRun = 0;    // seconds, the longest of those runs
    double fractionOver = 0;  // share of the section's frames over the level
};

struct SectionStats {
    TriggerSection section;
    std::array<BandStats, kTracedBands> bands;
    double rmsDb = -120.0; // level of the mono mix, dB relative to full scale
    double peak = 0.0;     // largest absolute sample of the mono mix
};

// Sections for a file whose arrangement is unknown: the opening before the
// circles join, 20-second stretches of the main sequence, the fade, the
// credits, the rest.
std::vector<TriggerSection> scoreSections(double seconds);

std::vector<SectionStats> summariseTriggers(const TriggerTrace& trace,
                                            const std::vector<float>& mono,
                                            const std::vector<TriggerSection>& sections);

// What a section's statistics take from the mono mix: its samples [start * 44100,
// end * 44100) squared and summed in order, their count and the largest of them.
struct MixLevel {
    double sum = 0.0;
    size_t count = 0;
    double peak = 0.0;
};
std::vector<MixLevel> mixLevels(const std::vector<float>& mono,
                                const std::vector<TriggerSection>& sections);
// The same statistics from the mix's levels, for music read as it streams.
std::vector<SectionStats> summariseTriggers(const TriggerTrace& trace,
                                            const std::vector<MixLevel>& mix,
                                            const std::vector<TriggerSection>& sections);

// A table, two heading lines, then one line per section.
std::string formatTriggerReport(const std::vector<SectionStats>& stats);

// The targets, judged in the main sequence (sections from the circles to the
// credits): each accent band gives 3 to 20 accents per 10 s, none over its
// level for more than 1 s; the grain band is over its level in 5% to 30% of a
// busy section's frames and in at most 3% of a quiet one's.
inline constexpr double kFewestAccentsPer10s = 3.0;
inline constexpr double kMostAccentsPer10s = 20.0;
inline constexpr double kLongestAccent = 1.0; // seconds
inline constexpr double kBusyGrainFrom = 0.05, kBusyGrainTo = 0.30;
inline constexpr double kQuietGrainAtMost = 0.03;

// What misses the targets, one line per miss; empty when all is met.
std::vector<std::string> triggerTargetProblems(const std::vector<SectionStats>& stats);

// Under the design's levels: the range of one gain for the accent bands (67
// and 72 scaled alike) that would meet their targets in every section judged,
// as "a gain of 6.3 to 8.9 (x7.5 in the middle) would meet the targets", or
// that none does; in one line.
std::string gainLine(const TriggerTrace& trace, const std::vector<float>& mono,
                     const std::vector<TriggerSection>& sections);
std::string gainLine(const TriggerTrace& trace, const std::vector<MixLevel>& mix,
                     const std::vector<TriggerSection>& sections);

// The verdict when nothing misses, for music `musicSeconds` long: "bands 67 and 72
// meet their targets in the main sequence: ..." with the targets, up to where
// the music ends when that is inside the main sequence, or that there was
// nothing to judge when it ends before.
std::string targetsMetLine(double musicSeconds = score::kEndAfter);

// One line when music `musicSeconds` long is shorter or longer than the score
// (by more than a frame at the trace's rate); "" when the two agree.
std::string musicLengthLine(double musicSeconds);

// What the targets are, several lines with the score's numbers: the help of
// `canopy-inspect triggers`.
std::string triggerTargetsText();

} // namespace canopy::tools
