// canopy-inspect video FILE: what a recording holds, on one line:
// WIDTH HEIGHT FPS FRAMES VIDEO_CODEC AUDIO_CODEC AUDIO_RATE AUDIO_SECONDS.
#include "registry.h"

#include "media/video_reader.h"
#include "platform/report.h"

#include <cstdio>

namespace {

const char* const kVideoUsage = "FILE";

std::string videoFile;

void defineVideo(CLI::App& command) {
    command.add_option("FILE", videoFile, "An MP4 or Matroska recording")->required();
}

int runVideo() {
    if (videoFile.empty())
        return inspectUsage("video", kVideoUsage);
    canopy::VideoContents contents;
    std::string error;
    if (!canopy::readVideo(videoFile, false, contents, error)) {
        canopy::reportFile(videoFile, "%s", error.c_str());
        return 1;
    }
    const canopy::VideoInfo& i = contents.info;
    std::printf("%d %d %g %ld %s %s %d %.6f\n", i.width, i.height, i.fps, i.frames,
                i.videoCodec.c_str(), i.audioCodec.c_str(), i.audioRate, i.audioSeconds);
    return 0;
}

const InspectCommand videoCommand({"video", kVideoUsage, "What a recording holds, on one line",
                                   defineVideo, runVideo});

} // namespace
