// canopy-inspect triggers FILE [--plot OUT.svg|OUT.png]: how an MP3 drives the
// score's spectrum triggers. Decodes it with the program's own analyser,
// traces the score's trigger bands at 60 frames a second, prints the accents
// per section, a line when its length is not the score's, and what misses the
// targets (--help says what they are), and can draw the bands over the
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
    return inspectUsage("triggers", kTriggersUsage);
}

struct {
    std::string file;
    std::vector<std::string> plot; // each --plot given
} triggersArgs;

void defineTriggers(InspectArguments& arguments) {
    // --help says what the targets are.
    arguments.footer(tools::triggerTargetsText());
    arguments.required("FILE", triggersArgs.file, "An MP3 file");
    arguments.option("--plot", "OUT.svg|OUT.png", triggersArgs.plot,
                     "Draw the bands as SVG or PNG, by extension");
}

int runTriggers() {
    const std::string& file = triggersArgs.file;
    const bool plotGiven = !triggersArgs.plot.empty();
    if (file.empty() || triggersArgs.plot.size() > 1 || (plotGiven && triggersArgs.plot[0].empty()))
        return triggersUsage();
    const std::string plot = plotGiven ? triggersArgs.plot[0] : "";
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
    const std::string length = tools::musicLengthLine(seconds);
    if (!length.empty())
        std::printf("%s\n", length.c_str());
    const auto problems = tools::triggerTargetProblems(stats);
    for (const std::string& p : problems)
        std::printf("missed: %s\n", p.c_str());
    if (problems.empty())
        std::printf("%s\n", tools::targetsMetLine(seconds).c_str());
    std::fflush(stdout);
    if (plotGiven && !tools::writeTriggerPlot(plot, trace, file, error)) {
        canopy::reportFile(plot, "%s", error.c_str());
        return 1;
    }
    return 0;
}

const InspectCommand kTriggersCommand{{"triggers", kTriggersUsage,
                                       "How an MP3 drives the score's spectrum triggers",
                                       defineTriggers, runTriggers}};

} // namespace
