// Spectrum trigger traces and their per-section summary.
#include "platform/trigger_report.h"

#include "platform/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace canopy {

TriggerTrace traceTriggers(const std::vector<float>& mono) {
    TriggerTrace trace;
    const double seconds = static_cast<double>(mono.size()) / kAnalysisRate;
    const size_t frames = static_cast<size_t>(std::floor(seconds * kTraceFps)) + 1;
    for (auto& b : trace.bands)
        b.resize(frames);
    float bands[kSpectrumBands];
    for (size_t i = 0; i < frames; ++i) {
        const long playhead = std::lround(static_cast<double>(i) / kTraceFps * kAnalysisRate);
        spectrumAt(mono, playhead, bands);
        for (size_t k = 0; k < kTriggerBands.size(); ++k)
            trace.bands[k][i] = bands[kTriggerBands[k].band];
    }
    return trace;
}

std::vector<TriggerSection> scoreSections(double seconds) {
    std::vector<TriggerSection> sections;
    auto add = [&](const std::string& name, double start, double end) {
        end = std::min(end, seconds);
        if (end > start)
            sections.push_back({name, start, end, SectionKind::Unknown});
    };
    add("opening", 0.0, kMainSequenceStart);
    int n = 1;
    for (double t = kMainSequenceStart; t < kFadeStart - 1e-9; t += 20.0, ++n)
        add("main " + std::to_string(n), t, std::min(t + 20.0, kFadeStart));
    add("fade", kFadeStart, kCreditsStart);
    add("credits", kCreditsStart, kDemoEnd);
    add("after", kDemoEnd, seconds);
    return sections;
}

std::vector<SectionStats> summariseTriggers(const TriggerTrace& trace,
                                            const std::vector<float>& mono,
                                            const std::vector<TriggerSection>& sections) {
    std::vector<SectionStats> result;
    const size_t frames = trace.frames();
    for (const TriggerSection& section : sections) {
        SectionStats stats;
        stats.section = section;
        // Frames whose time lies in [start, end).
        const size_t first =
            std::min(frames, static_cast<size_t>(std::ceil(section.start * kTraceFps - 1e-9)));
        const size_t last =
            std::min(frames, static_cast<size_t>(std::ceil(section.end * kTraceFps - 1e-9)));
        const double duration = section.end - section.start;
        for (size_t k = 0; k < kTriggerBands.size(); ++k) {
            const auto& v = trace.bands[k];
            const float threshold = kTriggerBands[k].threshold;
            BandStats& b = stats.bands[k];
            size_t over = 0;
            for (size_t i = first; i < last; ++i) {
                if (v[i] <= threshold)
                    continue;
                ++over;
                if (i > 0 && v[i - 1] > threshold)
                    continue; // not the start of a run
                ++b.accents;
                size_t end = i;
                while (end < frames && v[end] > threshold)
                    ++end;
                b.longestRun = std::max(b.longestRun, static_cast<double>(end - i) / kTraceFps);
            }
            b.accentsPer10s = duration > 0 ? b.accents * 10.0 / duration : 0.0;
            b.fractionOver = last > first ? static_cast<double>(over) / (last - first) : 0.0;
        }
        const size_t s0 = std::min(mono.size(), static_cast<size_t>(section.start * kAnalysisRate));
        const size_t s1 = std::min(mono.size(), static_cast<size_t>(section.end * kAnalysisRate));
        double sum = 0.0;
        for (size_t i = s0; i < s1; ++i) {
            sum += static_cast<double>(mono[i]) * mono[i];
            stats.peak = std::max(stats.peak, static_cast<double>(std::fabs(mono[i])));
        }
        if (s1 > s0 && sum > 0.0)
            stats.rmsDb = 10.0 * std::log10(sum / (s1 - s0));
        result.push_back(stats);
    }
    return result;
}

std::string formatTriggerReport(const std::vector<SectionStats>& stats) {
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%-14s %-13s %-17s %-17s %-24s %s\n", "section", "seconds",
                  "band 67 > 0.1", "band 72 > 0.08", "band 162 > 0.22", "mono mix");
    text += line;
    std::snprintf(line, sizeof line, "%-14s %-13s %-17s %-17s %-24s %s\n", "", "", "/10s  longest",
                  "/10s  longest", "frames  /10s  longest", "rms dB  peak");
    text += line;
    for (const SectionStats& s : stats) {
        char range[32];
        std::snprintf(range, sizeof range, "%.1f-%.1f", s.section.start, s.section.end);
        std::snprintf(line, sizeof line,
                      "%-14s %-13s %4.1f  %5.2f s     %4.1f  %5.2f s     %5.1f%%  %4.1f  %5.2f s   "
                      "%6.1f  %.3f\n",
                      s.section.name.c_str(), range, s.bands[0].accentsPer10s,
                      s.bands[0].longestRun, s.bands[1].accentsPer10s, s.bands[1].longestRun,
                      s.bands[2].fractionOver * 100.0, s.bands[2].accentsPer10s,
                      s.bands[2].longestRun, s.rmsDb, s.peak);
        text += line;
    }
    return text;
}

std::vector<std::string> triggerTargetProblems(const std::vector<SectionStats>& stats) {
    std::vector<std::string> problems;
    char line[200];
    for (const SectionStats& s : stats) {
        if (s.section.start < kMainSequenceStart - 1e-6 || s.section.end > kCreditsStart + 1e-6)
            continue;
        const char* name = s.section.name.c_str();
        for (size_t k = 0; k < 2; ++k) {
            const BandStats& b = s.bands[k];
            if (b.accentsPer10s < 3.0 || b.accentsPer10s > 20.0) {
                std::snprintf(line, sizeof line,
                              "%s: band %d gives %.1f accents per 10 s (3 to 20 wanted)", name,
                              kTriggerBands[k].band, b.accentsPer10s);
                problems.push_back(line);
            }
            if (b.longestRun > 1.0) {
                std::snprintf(line, sizeof line,
                              "%s: band %d stays over %.2g for %.2f s (1 s at most)", name,
                              kTriggerBands[k].band, kTriggerBands[k].threshold, b.longestRun);
                problems.push_back(line);
            }
        }
        const double over = s.bands[2].fractionOver;
        if (s.section.kind == SectionKind::Busy && (over < 0.05 || over > 0.30)) {
            std::snprintf(line, sizeof line,
                          "%s: band 162 is over 0.22 in %.1f%% of the frames (5%% to 30%% wanted)",
                          name, over * 100.0);
            problems.push_back(line);
        }
        if (s.section.kind == SectionKind::Quiet && over > 0.03) {
            std::snprintf(
                line, sizeof line,
                "%s: band 162 is over 0.22 in %.1f%% of a quiet section's frames (3%% at most)",
                name, over * 100.0);
            problems.push_back(line);
        }
    }
    return problems;
}

} // namespace canopy
