// canopy-inspect triggers FILE [--plot OUT.svg|OUT.png]: how an MP3 drives the
// score's spectrum triggers. Decodes it with the program's own analyser,
// traces the score's trigger bands at 60 frames a second, prints the accents
// per section and what misses the targets, and can draw the bands over the
// whole piece with their levels, a time axis and the score's marks.
#include "registry.h"

#include "audio/audio_analysis.h"
#include "common/trigger_plot.h"
#include "common/trigger_report.h"
#include "platform/report.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace tools = canopy::tools;

const char* const kTriggersUsage = "FILE [--plot OUT.svg|OUT.png]";
const char* const kCommand = "canopy-inspect triggers";

int triggersUsage() {
    std::fprintf(stderr, "usage: canopy-inspect triggers %s\n", kTriggersUsage);
    return 2;
}

int runTriggers(const std::vector<std::string>& args) {
    std::string file, plot;
    bool plotGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--plot" && !plotGiven && i + 1 < args.size() && !args[i + 1].empty()) {
            plot = args[++i];
            plotGiven = true;
        } else if (!args[i].empty() && args[i][0] != '-' && file.empty()) {
            file = args[i];
        } else {
            return triggersUsage();
        }
    }
    if (file.empty())
        return triggersUsage();
    // Checked before the long decode, so a typo costs nothing.
    tools::PlotFormat format;
    if (plotGiven && !tools::plotFormatFor(plot, format)) {
        canopy::reportFile(plot, "a plot is a .svg or a .png file");
        return 2;
    }

    std::vector<float> mono;
    std::string error;
    if (!canopy::decodeMonoMix(file, mono, error)) {
        canopy::reportFile(kCommand, "%s", error.c_str());
        return 1;
    }
    const tools::TriggerTrace trace = tools::traceTriggers(mono);
    const double seconds = static_cast<double>(mono.size()) / canopy::kAnalysisRate;
    const auto stats = tools::summariseTriggers(trace, mono, tools::scoreSections(seconds));
    std::printf("%s: %.1f s\n%s", file.c_str(), seconds, tools::formatTriggerReport(stats).c_str());
    const auto problems = tools::triggerTargetProblems(stats);
    for (const std::string& p : problems)
        std::printf("missed: %s\n", p.c_str());
    if (problems.empty())
        std::printf("%s\n", tools::targetsMetLine().c_str());
    std::fflush(stdout);
    if (plotGiven && !tools::writeTriggerPlot(plot, trace, file, error)) {
        canopy::reportFile(plot, "%s", error.c_str());
        return 1;
    }
    return 0;
}

const InspectCommand kTriggersCommand{{"triggers", kTriggersUsage, runTriggers}};

} // namespace
