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

std::string videoFile;

void defineVideo(InspectArguments& arguments) {
    arguments.required("FILE", videoFile, "An MP4 or Matroska recording");
}

int runVideo() {
    if (videoFile.empty())
        return inspectUsage("video", kVideoUsage);
    canopy::VideoReading how; // pictures counted from the packets, the sound decoded
    canopy::VideoInfo i;
    std::string error;
    if (!canopy::readVideo(videoFile, how, i, error)) {
        canopy::reportFile(videoFile, "%s", error.c_str());
        return 1;
    }
    std::printf("%d %d %g %ld %s %s %d %.6f %s\n", i.width, i.height, i.fps, i.frames,
                i.videoCodec.c_str(), i.audioCodec.c_str(), i.audioRate, i.audioSeconds,
                i.variableRate ? "vfr" : "cfr");
    return 0;
}

const InspectCommand videoCommand({"video", kVideoUsage, "What a recording holds, on one line",
                                   defineVideo, runVideo});

} // namespace
