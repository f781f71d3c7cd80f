// Trigger analysis of the generated soundtrack.
#include "music_report.h"

#include "audio/audio_analysis.h"
#include "common/format.h"
#include "common/trigger_report.h"

#include <algorithm>
#include <cmath>

namespace canopy::datagen {

// Decodes the encoded soundtrack back to a mono mix, traces the trigger bands through it and
// summarises them per part, each part counting as busy or quiet. The table and the list of missed
// targets come from the same statistics. Missed targets still return true; a failed decode returns
// before the report or the problems are touched.
bool analyseMusic(const std::string& mp3Path, const Music& music, std::string& report,
                  std::vector<std::string>& problems, std::string& error) {
    std::vector<float> mono;
    if (!canopy::decodeMonoMix(mp3Path, mono, error))
        return false;
    std::vector<tools::TriggerSection> sections;
    for (const MusicPart& p : music.parts)
        sections.push_back({p.name, p.start, p.end,
                            p.busy ? tools::SectionKind::Busy : tools::SectionKind::Quiet});
    const tools::TriggerTrace trace = tools::traceTriggers(mono);
    const auto stats = tools::summariseTriggers(trace, mono, sections);
    report = tools::formatTriggerReport(stats);
    problems = tools::triggerTargetProblems(stats);

    // Levels of what was encoded, before the MP3's own rounding.
    float peak = 0.0f;
    for (size_t i = 0; i < music.left.size(); ++i)
        peak = std::max({peak, std::fabs(music.left[i]), std::fabs(music.right[i])});
    // The 1e-9 floors keep log10 finite for silence. A limiter gain of 0.5 prints as a cut of 6.0
    // dB.
    report += tools::format(
        "decoded %.1f s; encoded peak %.3f (%.1f dBFS); limiter cut at most %.1f dB\n",
        static_cast<double>(mono.size()) / canopy::kAnalysisRate, static_cast<double>(peak),
        20.0 * std::log10(std::max(peak, 1e-9f)),
        -20.0 * std::log10(std::max(music.limiterCut, 1e-9f)));
    return true;
}

} // namespace canopy::datagen
