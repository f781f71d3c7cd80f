// canopy-inspect video FILE: what a recording holds, on one line:
// WIDTH HEIGHT FPS FRAMES VIDEO_CODEC AUDIO_CODEC AUDIO_RATE AUDIO_SECONDS RATE, where
// FPS is the average over the pictures' own times and RATE says whether they are
// evenly spaced (cfr) or not (vfr). Reads the film as a stream: the sound is
// decoded only to be counted.
#include "registry.h"

#include "media/video_reader.h"
#include "platform/report.h"

#include <cstdio>

namespace {

const char* const kVideoUsage = "FILE";

int runVideo(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty()) {
        std::fprintf(stderr, "usage: canopy-inspect video %s\n", kVideoUsage);
        return 2;
    }
    canopy::VideoReading how; // pictures counted from the packets, the sound decoded
    canopy::VideoInfo i;
    std::string error;
    if (!canopy::readVideo(args[0], how, i, error)) {
        canopy::reportFile(args[0], "%s", error.c_str());
        return 1;
    }
    std::printf("%d %d %g %ld %s %s %d %.6f %s\n", i.width, i.height, i.fps, i.frames,
                i.videoCodec.c_str(), i.audioCodec.c_str(), i.audioRate, i.audioSeconds,
                i.variableRate ? "vfr" : "cfr");
    return 0;
}

const InspectCommand videoCommand({"video", kVideoUsage, runVideo});

} // namespace
