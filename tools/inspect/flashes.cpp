// canopy-inspect flashes VIDEO: flashes after WCAG 2.3.1 and the broadcasters'
// guidance in a recording, on the film's own timestamps. One line per second that
// holds pictures, `SECOND FLASHES RED`: the worst one-second window starting in
// that second, for general and for saturated red flashes; `max FLASHES at SECONDS`
// and `red RED at SECONDS` for the worst window of the film (where its first
// change is); `extended FROM to TO` for each stretch of held flashing (two or
// more a second through four of any five seconds); then `verdict pass`, `verdict
// warning: ...` or `verdict fail: ...`. Exit 0 for pass and warning, 1 for fail
// and for a film that cannot be read.
#include "registry.h"

#include "common/flash_analysis.h"
#include "media/video_reader.h"
#include "platform/report.h"

#include <cstdio>
#include <new>

namespace {

const char* const kFlashesUsage = "VIDEO";

std::string flashesFile;

void defineFlashes(InspectArguments& arguments) {
    arguments.required("VIDEO", flashesFile, "A recording");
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
        std::printf("%ld %d %d\n", s.second, s.flashes, s.redFlashes);
    const FlashCounter::Worst general = counter.worst();
    const FlashCounter::Worst red = counter.worstRed();
    std::printf("max %d at %.2f\n", general.flashes, general.at);
    std::printf("red %d at %.2f\n", red.flashes, red.at);
    const canopy::tools::FlashVerdict verdict = canopy::tools::judgeFlashes(counter);
    for (const auto& [from, to] : verdict.extended)
        std::printf("extended %ld to %ld\n", from, to);
    const char* name = canopy::tools::verdictName(verdict.kind);
    if (verdict.reason.empty())
        std::printf("verdict %s\n", name);
    else
        std::printf("verdict %s: %s\n", name, verdict.reason.c_str());
    return verdict.kind == canopy::tools::FlashVerdict::Kind::Fail ? 1 : 0;
}

const InspectCommand flashesCommand({"flashes", kFlashesUsage,
                                     "Flashes of a recording: per second, at worst, red, held, "
                                     "and a verdict",
                                     defineFlashes, runFlashes});

} // namespace
