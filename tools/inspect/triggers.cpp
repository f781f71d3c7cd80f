// canopy-inspect triggers FILE [--levels fixed|adaptive] [--sensitivity S]
// [--accents] [--plot OUT.svg|OUT.png]: how music drives the score's spectrum
// triggers, read as canopy --music FILE reads it. Decodes it with the program's
// own analyser, traces the score's trigger bands at 60 frames a second as the
// score compares them (adaptive levels unless told), prints the accents per
// section, each band's peak, a line when its length is not the score's, what
// misses the targets (--help says what they are) and, under fixed levels, the
// gain that would meet them; --accents prints one line per accent instead; and
// it can draw the bands over the whole piece with their levels, a time axis and
// the score's marks.
#include "registry.h"

#include "audio/adaptive_levels.h"
#include "audio/audio_analysis.h"
#include "common/trigger_plot.h"
#include "common/trigger_report.h"
#include "common/trigger_stream.h"
#include "platform/number_text.h"
#include "platform/report.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace tools = canopy::tools;

const char* const kTriggersUsage =
    "FILE [--levels fixed|adaptive] [--sensitivity S] [--accents] [--plot OUT.svg|OUT.png]";
const char* const kCommand = "canopy-inspect triggers";

int triggersUsage() {
    return inspectUsage("triggers", kTriggersUsage);
}

struct {
    std::string file;
    std::vector<std::string> plot; // each --plot given
    std::vector<std::string> levels;
    std::vector<std::string> sensitivity;
    int accents = 0;
} triggersArgs;

void defineTriggers(InspectArguments& arguments) {
    // --help says what the targets are.
    arguments.footer(tools::triggerTargetsText());
    arguments.required("FILE", triggersArgs.file,
                       "A music file (MP3, Ogg, Opus, FLAC, WAV, M4A, ...)");
    arguments.option("--levels", "fixed|adaptive", triggersArgs.levels,
                     "The levels, as canopy reads music given to it (default adaptive)");
    arguments.option("--sensitivity", "S", triggersArgs.sensitivity,
                     "Adaptive levels' sensitivity, 0.25..4 (default 1): S times the accents");
    arguments.flag("--accents", triggersArgs.accents,
                   "Print one line per accent, SECONDS BAND, in time order, instead");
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
    if (triggersArgs.levels.size() > 1 || triggersArgs.sensitivity.size() > 1)
        return triggersUsage();
    const std::string levelsName =
        triggersArgs.levels.empty() ? "adaptive" : triggersArgs.levels[0];
    if (levelsName != "fixed" && levelsName != "adaptive") {
        canopy::reportFile(kCommand, "--levels \"%s\" is not fixed or adaptive",
                           levelsName.c_str());
        return 2;
    }
    const bool adaptive = levelsName == "adaptive";
    double sensitivity = 1.0;
    if (!triggersArgs.sensitivity.empty())
        sensitivity = canopy::readNumber(triggersArgs.sensitivity[0]).value_or(-1.0);
    if (sensitivity < canopy::kMinSensitivity || sensitivity > canopy::kMaxSensitivity) {
        canopy::reportFile(kCommand, "--sensitivity wants a number from %g to %g, not \"%s\"",
                           canopy::kMinSensitivity, canopy::kMaxSensitivity,
                           triggersArgs.sensitivity[0].c_str());
        return 2;
    }
    if (!adaptive && !triggersArgs.sensitivity.empty()) {
        canopy::reportFile(kCommand, "--sensitivity is for --levels adaptive");
        return 2;
    }

    // The music streams through: its length costs time, not memory.
    tools::TriggerStream stream(adaptive);
    std::string error;
    if (!canopy::streamMonoMix(
            file, [&](const float* samples, size_t count) { stream.take(samples, count); },
            error)) {
        canopy::reportFile(kCommand, "%s", error.c_str());
        return 1;
    }
    stream.finish();
    tools::TriggerTrace adaptiveTrace;
    if (adaptive)
        adaptiveTrace = tools::traceLevels(stream.samples(),
                                           canopy::AdaptiveLevels(stream.readings(), sensitivity));
    const tools::TriggerTrace& trace = adaptive ? adaptiveTrace : stream.trace();
    if (triggersArgs.accents) {
        for (const tools::TracedAccent& a : tools::tracedAccents(trace))
            std::printf("%.3f %d\n", a.seconds, a.band);
        return 0;
    }
    const double seconds = stream.seconds();
    const auto& sections = stream.sections();
    const auto stats = tools::summariseTriggers(trace, stream.mix(), sections);
    std::printf("%s: %.1f s, levels %s", file.c_str(), seconds, levelsName.c_str());
    if (adaptive)
        std::printf(", sensitivity %g", sensitivity);
    std::printf("\n%s", tools::formatTriggerReport(stats).c_str());
    const auto peaks = tools::tracePeaks(trace);
    std::printf("peaks:");
    for (size_t k = 0; k < tools::kTracedBands; ++k)
        std::printf("%s band %d %.4f", k ? "," : "", canopy::score::kTriggerBands[k].band,
                    static_cast<double>(peaks[k]));
    std::printf("\n");
    const std::string length = tools::musicLengthLine(seconds);
    if (!length.empty())
        std::printf("%s\n", length.c_str());
    const auto problems = tools::triggerTargetProblems(stats);
    for (const std::string& p : problems)
        std::printf("missed: %s\n", p.c_str());
    if (problems.empty())
        std::printf("%s\n", tools::targetsMetLine(seconds).c_str());
    if (!adaptive)
        std::printf("%s\n", tools::gainLine(trace, stream.mix(), sections).c_str());
    std::fflush(stdout);
    if (plotGiven && !tools::writeTriggerPlot(plot, trace, file, error)) {
        canopy::reportFile(plot, "%s", error.c_str());
        return 1;
    }
    return 0;
}

const InspectCommand kTriggersCommand{{"triggers", kTriggersUsage,
                                       "How music drives the score's spectrum triggers",
                                       defineTriggers, runTriggers}};

} // namespace
