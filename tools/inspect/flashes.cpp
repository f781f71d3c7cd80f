// canopy-inspect flashes VIDEO: flashes in a recording after the broadcasters'
// rule (ITU-R BT.1702, Ofcom's guidance, WCAG 2.3.1 where they agree), on the
// film's own timestamps. One line per second that holds pictures, `SECOND
// TRANSITIONS RED`: the worst one-second window starting in that second, in
// transitions (two are a flash), general and saturated red; `max T at SECONDS`
// and `red T at SECONDS` for the worst window of the film (where its first
// change is); `held FROM to TO` for each stretch of held flashing; then `verdict
// pass`, `verdict warning: ...` (6 transitions in a second, the limit) or
// `verdict fail: ...` (more than 6, or held flashing; the longest stretch named).
// Exit 0 for pass and warning, 1 for fail and for a film that cannot be read.
#include "registry.h"

#include "av/video_reader.h"
#include "common/flash_analysis.h"
#include "platform/report.h"

#include <cstdio>
#include <new>

namespace {

const char* const kFlashesUsage = "VIDEO";

std::string flashesFile;

void defineFlashes(InspectArguments& arguments) {
    arguments.required("VIDEO", flashesFile, "A recording");
    arguments.footer(
        "The rule, after ITU-R BT.1702 and Ofcom's guidance on flashing images (and WCAG\n"
        "2.3.1, where they agree): a transition is a change of 10% or more in relative\n"
        "luminance with the darker state below 0.80, or to or from a saturated red, over\n"
        "more than a quarter of the screen; two opposing transitions are a flash. More\n"
        "than 6 transitions (3 flashes) in any one second fail. A picture is flashing\n"
        "when the second before it holds 4 or more; flashing pictures in 4 s of any 5 s\n"
        "are held flashing, which fails. Exactly 6 in a second warns: it is the limit.");
}

int runFlashes() {
    if (flashesFile.empty())
        return inspectUsage("flashes", kFlashesUsage);
    using canopy::tools::FlashCounter;
    FlashCounter counter;
    canopy::VideoReading how;
    how.pictures = true;
    how.sound = false;
    how.onPicture = [&counter](const canopy::VideoPicture& p) {
        counter.addFrame(p.rgba, p.width, p.height, 4, p.time);
    };
    canopy::VideoInfo info;
    std::string error;
    try {
        if (!canopy::readVideo(flashesFile, how, info, error)) {
            canopy::reportFile(flashesFile, "%s", error.c_str());
            return 1;
        }
    } catch (const std::bad_alloc&) { // from the counter; the reader catches its own
        canopy::reportFile(flashesFile, "out of memory");
        return 1;
    }
    if (counter.frames() == 0) {
        canopy::reportFile(flashesFile, "no pictures to analyse");
        return 1;
    }
    for (const FlashCounter::Second& s : counter.seconds())
        std::printf("%ld %d %d\n", s.second, s.transitions, s.redTransitions);
    const FlashCounter::Worst general = counter.worst();
    const FlashCounter::Worst red = counter.worstRed();
    std::printf("max %d at %.2f\n", general.transitions, general.at);
    std::printf("red %d at %.2f\n", red.transitions, red.at);
    const canopy::tools::FlashVerdict verdict = canopy::tools::judgeFlashes(counter);
    for (const auto& [from, to] : verdict.held)
        std::printf("held %.2f to %.2f\n", from, to);
    const char* name = canopy::tools::verdictName(verdict.kind);
    if (verdict.reason.empty())
        std::printf("verdict %s\n", name);
    else
        std::printf("verdict %s: %s\n", name, verdict.reason.c_str());
    return verdict.kind == canopy::tools::FlashVerdict::Kind::Fail ? 1 : 0;
}

const InspectCommand flashesCommand({"flashes", kFlashesUsage,
                                     "Flashes of a recording after the broadcasters' rule "
                                     "(ITU-R BT.1702, Ofcom): transitions per second, at worst, "
                                     "red, held, and a verdict",
                                     defineFlashes, runFlashes});

} // namespace
