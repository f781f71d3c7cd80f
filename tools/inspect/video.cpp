// canopy-inspect video FILE: what a recording holds, on one line:
// WIDTH HEIGHT FPS FRAMES VIDEO_CODEC AUDIO_CODEC AUDIO_RATE AUDIO_SECONDS RATE PICTURE,
// where FPS is the average over the pictures' own times, RATE says whether they are
// evenly spaced (cfr) or not (vfr) and PICTURE whether the score was drawn at the
// film's own size (native) or at 800 x 600 and scaled (scaled). Reads the film as a
// stream: the sound is decoded only to be counted.
#include "registry.h"

#include "av/video_reader.h"
#include "facts/picture.h"
#include "media/video_settings.h"
#include "platform/report.h"

#include <cstdio>

namespace {

const char* const kVideoUsage = "FILE";

std::string videoFile;

void defineVideo(InspectArguments& arguments) {
    arguments.required("FILE", videoFile, "An MP4 or Matroska recording");
}

// A film drawn at its own size says so (a piece of one after its settings); one
// that does not was drawn at 800 x 600 and scaled, unless its picture is 800 x 600
// (the same either way).
const char* pictureKind(const canopy::VideoInfo& i) {
    const std::string note = canopy::kNativePictureNote;
    const std::string& c = i.comment;
    if (c == note || (c.size() > note.size() + 2 &&
                      c.compare(c.size() - note.size() - 2, std::string::npos, "; " + note) == 0))
        return "native";
    const canopy::PictureBox box = canopy::fitPicture(i.width, i.height, canopy::kVideoSteps);
    return box.width == canopy::picture::kWidth && box.height == canopy::picture::kHeight
               ? "native"
               : "scaled";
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
    std::printf("%d %d %g %ld %s %s %d %.6f %s %s\n", i.width, i.height, i.fps, i.frames,
                i.videoCodec.c_str(), i.audioCodec.c_str(), i.audioRate, i.audioSeconds,
                i.variableRate ? "vfr" : "cfr", pictureKind(i));
    return 0;
}

const InspectCommand videoCommand({"video", kVideoUsage, "What a recording holds, on one line",
                                   defineVideo, runVideo});

} // namespace
