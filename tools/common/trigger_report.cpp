// Spectrum trigger traces and their per-section summary; every band, level and
// time comes from facts/cues.h.
#include "common/trigger_report.h"

#include "audio/audio_analysis.h"
#include "common/format.h"

#include <algorithm>
#include <cmath>

namespace canopy::tools {

namespace {

// Samples the traced bands kTraceFps times a second and judges them against the accent and grain
// targets. traceTriggers makes the trace, scoreSections cuts the time into the score's parts, and
// summariseTriggers joins both with the mix levels into one SectionStats per section.
// formatTriggerReport prints those as a table, triggerTargetProblems lists the limits they break,
// and gainLine repeats the summary on scaled copies of the trace to look for a gain that would
// meet the targets. A band index k means the same band in the trace, the statistics and
// score::kTriggerBands. Nothing is kept between calls.
constexpr double seconds(float demoTime) {
    return static_cast<double>(demoTime);
}

} // namespace

// k is a position in kTriggerBands, not the spectrum's band number, which is what the label shows.
std::string bandLabel(std::size_t k) {
    const score::TriggerBand& b = score::kTriggerBands[k];
    return format("band %d > %g", b.band, static_cast<double>(b.level));
}

namespace {

// "bands 67 and 72": the accent bands the targets judge.
std::string accentBands() {
    std::string bands;
    for (std::size_t k = 0; k < kTracedBands; ++k) {
        if (k == kGrainIndex)
            continue;
        bands += (bands.empty() ? "" : " and ") + std::to_string(score::kTriggerBands[k].band);
    }
    return "bands " + bands;
}

// "3 to 20 separate accents per 10 s, none held over its level for more than 1 s".
std::string accentTargets() {
    return format("%g to %g separate accents per 10 s, none held over its level for more than %g s",
                  kFewestAccentsPer10s, kMostAccentsPer10s, kLongestAccent);
}

} // namespace

// Looks only at the music's length and takes it as given that the targets were met, so it belongs
// after triggerTargetProblems has returned an empty list.
std::string targetsMetLine(double musicSeconds) {
    const double circles = seconds(score::kCirclesFrom), credits = seconds(score::kCreditsFrom);
    // Music that ends exactly where the main sequence starts has nothing in it to judge either.
    if (musicSeconds <= circles)
        return format("no targets judged: the music ends before the main sequence (%g s)", circles);
    std::string where = "in the main sequence";
    if (musicSeconds < credits)
        where += format(" up to %.1f s, where the music ends", musicSeconds);
    return accentBands() + " meet their targets " + where + ": " + accentTargets();
}

std::string musicLengthLine(double musicSeconds) {
    const double end = seconds(score::kEndAfter);
    const double difference = musicSeconds - end;
    // Less than one trace frame apart counts as equal, and the empty string tells the caller there
    // is nothing to say.
    if (std::fabs(difference) < 1.0 / kTraceFps)
        return "";
    // A negative difference means the music is short; it is negated for printing, so -2.5 reads
    // "2.5 s shorter".
    if (difference < 0)
        return format("the music is %.1f s shorter than the score (%.1f of %g s): from %.1f s "
                      "the score runs on in silence, with no accents",
                      -difference, musicSeconds, end, musicSeconds);
    return format("the music is %.1f s longer than the score (%.1f of %g s): the presentation "
                  "ends at %g s and never plays the rest",
                  difference, musicSeconds, end, end);
}

std::string triggerTargetsText() {
    std::string accents;
    for (std::size_t k = 0; k < kTracedBands; ++k)
        if (k != kGrainIndex)
            accents += (accents.empty() ? "" : " and ") + bandLabel(k) + " (" +
                       score::kTriggerBands[k].role + ")";
    const score::TriggerBand& grain = score::kTriggerBands[kGrainIndex];
    std::string text = format("targets, judged in each section of the main sequence (%g s to %g "
                              "s;\na section is 20 s or what is left of it):\n",
                              seconds(score::kCirclesFrom), seconds(score::kCreditsFrom));
    text += "  " + accents + ":\n    " + accentTargets() + "\n";
    text += "  " + bandLabel(kGrainIndex) + " (" + grain.role + "):\n";
    // The grain limits are fractions, as is BandStats::fractionOver, hence the factor of 100 for
    // printing.
    text += format("    not judged here, as a file's arrangement is unknown; canopy-assets holds "
                   "its own\n    music to %g%% to %g%% of the frames over the level in busy parts "
                   "and at most %g%% in quiet ones\n",
                   kBusyGrainFrom * 100.0, kBusyGrainTo * 100.0, kQuietGrainAtMost * 100.0);
    text += format("  the bands are read %g times a second\n", kTraceFps);
    return text;
}

TriggerTrace traceLevels(size_t samples, const AdaptiveLevels& levels) {
    TriggerTrace trace;
    const double length = static_cast<double>(samples) / kAnalysisRate;
    // Counts the frame at time 0 as well as the last one that fits, so exactly 2 s gives 2 *
    // kTraceFps + 1 frames and empty music still gives one. traceTriggers uses the same formula,
    // so both kinds of trace have the same length for the same music.
    const size_t frames = static_cast<size_t>(std::floor(length * kTraceFps)) + 1;
    for (auto& b : trace.bands)
        b.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double seconds = static_cast<double>(i) / kTraceFps;
        // The levels are asked by position k, while traceTriggers picks from its spectrum by the
        // band's own number.
        for (size_t k = 0; k < kTracedBands; ++k)
            trace.bands[k][i] = levels.value(static_cast<int>(k), seconds);
    }
    return trace;
}

// With `levels` given, only the number of samples in `mono` matters and the trace is read from the
// levels; with null, the spectrum is computed from the samples.
TriggerTrace traceTriggers(const std::vector<float>& mono, const AdaptiveLevels* levels) {
    if (levels)
        return traceLevels(mono.size(), *levels);
    TriggerTrace trace;
    const double length = static_cast<double>(mono.size()) / kAnalysisRate;
    const size_t frames = static_cast<size_t>(std::floor(length * kTraceFps)) + 1;
    for (auto& b : trace.bands)
        b.resize(frames);
    float bands[kSpectrumBands];
    for (size_t i = 0; i < frames; ++i) {
        // Each time is worked out from the frame number instead of added up, so rounding errors
        // don't build up over a long piece.
        const double seconds = static_cast<double>(i) / kTraceFps;
        spectrumAt(mono, std::lround(seconds * kAnalysisRate), bands);
        for (size_t k = 0; k < kTracedBands; ++k)
            trace.bands[k][i] = bands[score::kTriggerBands[k].band];
    }
    return trace;
}

// Peaks start at zero, so a band without frames reports 0.
std::array<float, kTracedBands> tracePeaks(const TriggerTrace& trace) {
    std::array<float, kTracedBands> peaks{};
    for (size_t k = 0; k < kTracedBands; ++k)
        for (float v : trace.bands[k])
            peaks[k] = std::max(peaks[k], v);
    return peaks;
}

// Finds the frames where a band goes from not over its level to over it. With under, over, over,
// under, over, accents start at frames 1 and 4. A value equal to the level isn't over it, and a
// band already over in frame 0 counts as an accent at 0 s. Frames are the outer loop, so the list
// is in time order, with bands of the same frame in index order.
std::vector<TracedAccent> tracedAccents(const TriggerTrace& trace) {
    std::vector<TracedAccent> accents;
    std::array<bool, kTracedBands> over{};
    for (size_t i = 0; i < trace.frames(); ++i)
        for (size_t k = 0; k < kTracedBands; ++k) {
            const bool now = trace.bands[k][i] > score::kTriggerBands[k].level;
            if (now && !over[k])
                accents.push_back(
                    {static_cast<double>(i) / kTraceFps, score::kTriggerBands[k].band});
            over[k] = now;
        }
    return accents;
}

std::string gainLine(const TriggerTrace& trace, const std::vector<float>& mono,
                     const std::vector<TriggerSection>& sections) {
    // The samples are scanned once here; the search below then reuses these levels for each gain
    // it tries.
    return gainLine(trace, mixLevels(mono, sections), sections);
}

std::string gainLine(const TriggerTrace& trace, const std::vector<MixLevel>& mono,
                     const std::vector<TriggerSection>& sections) {
    // Gains from 1/4 to 1000, 5% apart: the accent bands scaled, the grain's left
    // out of the judgement (the gain is for the accents).
    double lowest = 0.0, highest = 0.0;
    // About 170 gains are tried, and each copies and summarises the whole trace, so the cost grows
    // with the trace's length.
    for (double gain = 0.25; gain <= 1000.0; gain *= 1.05) {
        TriggerTrace scaled = trace;
        // Always scales a fresh copy of the original trace, so gains don't multiply up from one
        // round to the next.
        for (size_t k = 0; k < kTracedBands; ++k)
            for (float& v : scaled.bands[k])
                v = k == kGrainIndex ? 0.0f : static_cast<float>(v * gain);
        bool met = true;
        for (const SectionStats& s : summariseTriggers(scaled, mono, sections)) {
            // Sections wholly before the main sequence or from the credits on have no targets and
            // don't count.
            if (s.section.end <= score::kCirclesFrom || s.section.start >= score::kCreditsFrom)
                continue;
            for (size_t k = 0; k < kTracedBands; ++k)
                if (k != kGrainIndex) {
                    // The same three limits as in triggerTargetProblems; a change to one belongs
                    // in the other, or the suggested gain won't agree with the problems listed.
                    const BandStats& b = s.bands[k];
                    met = met && b.accentsPer10s >= kFewestAccentsPer10s &&
                          b.accentsPer10s <= kMostAccentsPer10s && b.longestRun <= kLongestAccent;
                }
        }
        if (met) {
            // 0.0 stands for "none found yet", which no tried gain can equal as they start at
            // 0.25.
            if (lowest == 0.0)
                lowest = gain;
            highest = gain;
        }
    }
    if (lowest == 0.0)
        return "no one gain of bands " + std::to_string(score::kAccent.band) + " and " +
               std::to_string(score::kSecondAccent.band) +
               " meets their targets in every section (try --levels adaptive)";
    char line[160];
    // The middle is the geometric mean, which suits gains spaced by a ratio: 2 and 8 give 4, not
    // 5.
    std::snprintf(line, sizeof line,
                  "a gain of %.3g to %.3g on bands %d and %d (x%.3g in the middle) would meet "
                  "their targets",
                  lowest, highest, score::kAccent.band, score::kSecondAccent.band,
                  std::sqrt(lowest * highest));
    return line;
}

std::vector<TriggerSection> scoreSections(double length) {
    std::vector<TriggerSection> sections;
    // Clips a section to the music's length and drops it if nothing is left: with 50 s of music,
    // 40 to 60 becomes 40 to 50 and 60 to 80 disappears. The kind stays Unknown, so
    // triggerTargetProblems doesn't judge the grain in these sections.
    auto add = [&](const std::string& name, double start, double end) {
        end = std::min(end, length);
        if (end > start)
            sections.push_back({name, start, end, SectionKind::Unknown});
    };
    const double circles = seconds(score::kCirclesFrom), fade = seconds(score::kFadeFrom);
    add("opening", 0.0, circles);
    int n = 1;
    // The last main section takes what is left: 50 s between circles and fade would give 20, 20
    // and 10. The small margin prevents a sliver of a section when t reaches the fade only to
    // within rounding.
    for (double t = circles; t < fade - 1e-9; t += 20.0, ++n)
        add("main " + std::to_string(n), t, std::min(t + 20.0, fade));
    add("fade", fade, seconds(score::kCreditsFrom));
    add("credits", seconds(score::kCreditsFrom), seconds(score::kEndAfter));
    // Is dropped by `add` unless the music outlasts the score.
    add("after", seconds(score::kEndAfter), length);
    return sections;
}

// Gives one entry per section, in the sections' order, which summariseTriggers relies on to pair
// them.
std::vector<MixLevel> mixLevels(const std::vector<float>& mono,
                                const std::vector<TriggerSection>& sections) {
    std::vector<MixLevel> levels;
    for (const TriggerSection& section : sections) {
        MixLevel level;
        // Both ends are clamped to the samples there are, and s1 itself is left out, so adjoining
        // sections don't count a sample twice.
        const size_t s0 = std::min(mono.size(), static_cast<size_t>(section.start * kAnalysisRate));
        const size_t s1 = std::min(mono.size(), static_cast<size_t>(section.end * kAnalysisRate));
        for (size_t i = s0; i < s1; ++i) {
            level.sum += static_cast<double>(mono[i]) * mono[i];
            level.peak = std::max(level.peak, static_cast<double>(std::fabs(mono[i])));
        }
        // The sizes are unsigned, so a plain subtraction would wrap to a huge count if the end
        // came before the start.
        level.count = s1 > s0 ? s1 - s0 : 0;
        levels.push_back(level);
    }
    return levels;
}

std::vector<SectionStats> summariseTriggers(const TriggerTrace& trace,
                                            const std::vector<float>& mono,
                                            const std::vector<TriggerSection>& sections) {
    return summariseTriggers(trace, mixLevels(mono, sections), sections);
}

std::vector<SectionStats> summariseTriggers(const TriggerTrace& trace,
                                            const std::vector<MixLevel>& mix,
                                            const std::vector<TriggerSection>& sections) {
    std::vector<SectionStats> result;
    const size_t frames = trace.frames();
    for (const TriggerSection& section : sections) {
        SectionStats stats;
        stats.section = section;
        // Frames whose time lies in [start, end).
        const size_t first =
            std::min(frames, static_cast<size_t>(std::ceil(section.start * kTraceFps - 1e-9)));
        // Rounding up finds the first frame at or after the end, which is left out. The margin
        // absorbs rounding: a product of 600.0000000001 gives 600, not 601. `first` is found the
        // same way, so sections that touch neither share nor lose a frame.
        const size_t last =
            std::min(frames, static_cast<size_t>(std::ceil(section.end * kTraceFps - 1e-9)));
        const double duration = section.end - section.start;
        for (size_t k = 0; k < kTracedBands; ++k) {
            const auto& v = trace.bands[k];
            const float level = score::kTriggerBands[k].level;
            BandStats& b = stats.bands[k];
            size_t over = 0;
            for (size_t i = first; i < last; ++i) {
                if (v[i] <= level)
                    continue;
                ++over;
                // The frame before is checked even when it lies in the previous section, so a run
                // crossing a boundary is an accent only where it starts.
                if (i > 0 && v[i - 1] > level)
                    continue; // not the start of a run
                ++b.accents;
                size_t end = i;
                // Runs on to the trace's end, not the section's. If frames 598 to 603 are over and
                // a section ends at 600, that section gets one accent with the full six frames as
                // its run, while the frames over are split, two there and four in the next.
                while (end < frames && v[end] > level)
                    ++end;
                b.longestRun = std::max(b.longestRun, static_cast<double>(end - i) / kTraceFps);
            }
            // Makes sections of different length comparable: 4 accents in 16 s are 2.5 per 10 s.
            b.accentsPer10s = duration > 0 ? b.accents * 10.0 / duration : 0.0;
            b.fractionOver = last > first ? static_cast<double>(over) / (last - first) : 0.0;
        }
        // The result's size is the current section's index only because push_back comes last in
        // the loop; `mix` must hold an entry for each section.
        const MixLevel& level = mix[result.size()];
        stats.peak = level.peak;
        // Empty or silent sections skip this and keep the default, as log10(0) is minus infinity.
        // Ten times the log of the mean square equals twenty times the log of the RMS: 0.01 gives
        // -20 dB.
        if (level.count > 0 && level.sum > 0.0)
            stats.rmsDb = 10.0 * std::log10(level.sum / static_cast<double>(level.count));
        result.push_back(stats);
    }
    return result;
}

std::string formatTriggerReport(const std::vector<SectionStats>& stats) {
    // The header and rows below spell out their columns by hand, with the grain last and with a
    // share of frames, so another band count or order must fail to compile.
    static_assert(kTracedBands == 3 && kGrainIndex == 2, "the table has three band columns");
    std::string text =
        format("%-14s %-13s %-17s %-17s %-24s %s\n", "section", "seconds", bandLabel(0).c_str(),
               bandLabel(1).c_str(), bandLabel(2).c_str(), "mono mix");
    text += format("%-14s %-13s %-17s %-17s %-24s %s\n", "", "", "/10s  longest", "/10s  longest",
                   "frames  /10s  longest", "rms dB  peak");
    for (const SectionStats& s : stats) {
        const std::string range = format("%.1f-%.1f", s.section.start, s.section.end);
        // An accent cell is 13 characters and 5 spaces, the same as the header's 17-wide column
        // and its space; change both together.
        text += format(
            "%-14s %-13s %4.1f  %5.2f s     %4.1f  %5.2f s     %5.1f%%  %4.1f  %5.2f s   "
            "%6.1f  %.3f\n",
            s.section.name.c_str(), range.c_str(), s.bands[0].accentsPer10s, s.bands[0].longestRun,
            s.bands[1].accentsPer10s, s.bands[1].longestRun, s.bands[2].fractionOver * 100.0,
            s.bands[2].accentsPer10s, s.bands[2].longestRun, s.rmsDb, s.peak);
    }
    return text;
}

// Adds one line for each broken limit, so a section can appear several times; an empty list means
// that nothing judged missed its target.
std::vector<std::string> triggerTargetProblems(const std::vector<SectionStats>& stats) {
    std::vector<std::string> problems;
    for (const SectionStats& s : stats) {
        // Only sections lying wholly in the main sequence are judged; the tolerance keeps one
        // whose edge differs from the score's time by rounding alone.
        if (s.section.start < seconds(score::kCirclesFrom) - 1e-6 ||
            s.section.end > seconds(score::kCreditsFrom) + 1e-6)
            continue;
        const char* name = s.section.name.c_str();
        for (size_t k = 0; k < kTracedBands; ++k) {
            if (k == kGrainIndex)
                continue;
            const score::TriggerBand& band = score::kTriggerBands[k];
            const BandStats& b = s.bands[k];
            // A rate equal to either limit passes.
            if (b.accentsPer10s < kFewestAccentsPer10s || b.accentsPer10s > kMostAccentsPer10s)
                problems.push_back(
                    format("%s: band %d gives %.1f accents per 10 s (%g to %g wanted)", name,
                           band.band, b.accentsPer10s, kFewestAccentsPer10s, kMostAccentsPer10s));
            if (b.longestRun > kLongestAccent)
                problems.push_back(format("%s: band %d stays over %g for %.2f s (%g s at most)",
                                          name, band.band, static_cast<double>(band.level),
                                          b.longestRun, kLongestAccent));
        }
        const score::TriggerBand& grain = score::kTriggerBands[kGrainIndex];
        const double over = s.bands[kGrainIndex].fractionOver;
        // The grain is judged only where the caller marked the section Busy or Quiet; Unknown
        // matches neither test.
        if (s.section.kind == SectionKind::Busy && (over < kBusyGrainFrom || over > kBusyGrainTo))
            problems.push_back(
                format("%s: band %d is over %g in %.1f%% of the frames (%g%% to %g%% "
                       "wanted)",
                       name, grain.band, static_cast<double>(grain.level), over * 100.0,
                       kBusyGrainFrom * 100.0, kBusyGrainTo * 100.0));
        if (s.section.kind == SectionKind::Quiet && over > kQuietGrainAtMost)
            problems.push_back(format("%s: band %d is over %g in %.1f%% of a quiet section's "
                                      "frames (%g%% at most)",
                                      name, grain.band, static_cast<double>(grain.level),
                                      over * 100.0, kQuietGrainAtMost * 100.0));
    }
    return problems;
}

} // namespace canopy::tools
