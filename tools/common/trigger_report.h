// How a piece of music drives the presentation's spectrum triggers: the three
// bands the score reads (67 > 0.1, 72 > 0.08, 162 > 0.22) traced at 60 frames a
// second with the offline analyser, and a summary per section of the piece.
// Shared by the asset generator (which tunes its music by it) and
// `canopy-inspect triggers`. Pure computation on the mono mix; no I/O.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace canopy {

struct TriggerBand {
    int band;        // index into the 512 bands
    float threshold; // the score fires when the band is strictly above this
};

inline constexpr std::array<TriggerBand, 3> kTriggerBands{{{67, 0.1f}, {72, 0.08f}, {162, 0.22f}}};
inline constexpr double kTraceFps = 60.0;         // frames per second of the trace
inline constexpr double kMainSequenceStart = 4.6; // the circles join
inline constexpr double kFadeStart = 163.0;       // the fade to white
inline constexpr double kCreditsStart = 168.0;    // the main sequence ends
inline constexpr double kDemoEnd = 178.0;         // the presentation ends

// The three bands, frame i taken with the playhead at round(i / 60 s * 44100).
struct TriggerTrace {
    std::array<std::vector<float>, 3> bands;
    size_t frames() const { return bands[0].size(); }
};

TriggerTrace traceTriggers(const std::vector<float>& mono);

enum class SectionKind {
    Quiet,  // band 162 should stay under its threshold nearly always
    Busy,   // band 162 should be over it in 5% to 30% of the frames
    Unknown // nothing asked of band 162 (a file of unknown arrangement)
};

struct TriggerSection {
    std::string name;
    double start; // seconds
    double end;   // seconds
    SectionKind kind;
};

struct BandStats {
    int accents = 0;          // separate runs over the threshold starting in the section
    double accentsPer10s = 0; // accents per 10 s of the section
    double longestRun = 0;    // seconds, the longest of those runs
    double fractionOver = 0;  // share of the section's frames over the threshold
};

struct SectionStats {
    TriggerSection section;
    std::array<BandStats, 3> bands;
    double rmsDb = -120.0; // level of the mono mix, dB relative to full scale
    double peak = 0.0;     // largest absolute sample of the mono mix
};

// Sections for a file whose arrangement is unknown: the opening before 4.6 s,
// 20-second stretches of the main sequence, the fade, the credits, the rest.
std::vector<TriggerSection> scoreSections(double seconds);

std::vector<SectionStats> summariseTriggers(const TriggerTrace& trace,
                                            const std::vector<float>& mono,
                                            const std::vector<TriggerSection>& sections);

// A table, one line per section.
std::string formatTriggerReport(const std::vector<SectionStats>& stats);

// What misses the targets in the main sequence (sections within 4.6 .. 168 s):
// bands 67 and 72 give 3 to 20 accents per 10 s, none over its threshold for
// more than 1 s; band 162 is over 0.22 in 5% to 30% of a busy section's frames
// and in at most 3% of a quiet one's. One line per miss; empty when all is met.
std::vector<std::string> triggerTargetProblems(const std::vector<SectionStats>& stats);

} // namespace canopy
