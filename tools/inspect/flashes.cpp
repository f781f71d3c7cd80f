// canopy-inspect flashes VIDEO: general flashes after WCAG 2.3.1 in a recording,
// one line per second of the film (`SECOND FLASHES`, the window [SECOND,
// SECOND + 1)), then `max FLASHES at SECONDS` for the worst one-second window
// at any start. Exit 0 whatever the count: the figures are the result.
#include "registry.h"

#include "common/flash_analysis.h"
#include "media/video_reader.h"
#include "platform/report.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const char* const kFlashesUsage = "VIDEO";

std::string flashesFile;

void defineFlashes(CLI::App& command) {
    command.add_option("VIDEO", flashesFile, "A recording")->required();
}

int runFlashes() {
    if (flashesFile.empty())
        return inspectUsage("flashes", kFlashesUsage);
    const std::vector<std::string> args{flashesFile};
    // The frame rate is known once the file is open; the counter is made on the
    // first picture.
    canopy::VideoContents contents;
    std::unique_ptr<canopy::tools::FlashCounter> counter;
    contents.onPicture = [&](const std::uint8_t* rgba, int width, int height) {
        if (!counter)
            counter = std::make_unique<canopy::tools::FlashCounter>(contents.info.fps);
        counter->addFrame(rgba, width, height, 4);
    };
    std::string error;
    if (!canopy::readVideo(args[0], true, contents, error)) {
        canopy::reportFile(args[0], "%s", error.c_str());
        return 1;
    }
    if (!counter || contents.info.fps <= 0) {
        canopy::reportFile(args[0], "no pictures to analyse");
        return 1;
    }
    const double fps = contents.info.fps;
    const long seconds = static_cast<long>(std::ceil(counter->frames() / fps));
    for (long s = 0; s < seconds; ++s)
        std::printf("%ld %d\n", s, counter->flashesInWindow(std::lround(s * fps)));
    long at = 0;
    int most = counter->maxFlashes(&at);
    std::printf("max %d at %.2f\n", most, at / fps);
    return 0;
}

const InspectCommand flashesCommand({"flashes", kFlashesUsage,
                                     "General flashes of a recording, per second and at worst",
                                     defineFlashes, runFlashes});

} // namespace
