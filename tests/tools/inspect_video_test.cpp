// canopy-inspect video: the one-line summary of a recording written in the test,
// with and without sound, and the refusals (exit 1 for what is not a recording,
// exit 2 for bad arguments).
#include "media/output_target.h"
#include "media/video_writer.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

using canopy_test::ProgramResult;

namespace {

ProgramResult inspectVideo(std::vector<std::string> args) {
    args.insert(args.begin(), {canopy_test::binDir() + "/canopy-inspect", "video"});
    return canopy_test::runProgram(args);
}

// `frames` grey frames of 320 x 240 at `fps`; with sound, a quiet 440 Hz tone in
// stereo at 48 kHz over the same time.
std::string makeMovie(const std::string& path, int fps, int frames, bool sound) {
    canopy::OutputTarget target;
    std::string error;
    if (!canopy::parseOutputTarget(path, target, error))
        return error;
    canopy::VideoSettings settings;
    settings.sourceWidth = settings.width = 320;
    settings.sourceHeight = settings.height = 240;
    settings.fps = fps;
    if (sound) {
        settings.audioRate = 48000;
        settings.audioChannels = 2;
    }
    canopy::VideoWriter writer;
    if (!writer.open(target, settings, error))
        return error;
    if (sound) {
        const long samples = 48000L * frames / fps;
        std::vector<float> tone(static_cast<size_t>(samples) * 2);
        for (long i = 0; i < samples; ++i)
            tone[static_cast<size_t>(2 * i)] = tone[static_cast<size_t>(2 * i + 1)] =
                static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0));
        writer.setAudio(std::move(tone));
    }
    for (int n = 0; n < frames; ++n) {
        std::vector<std::uint8_t> rgba = writer.frameBuffer();
        std::fill(rgba.begin(), rgba.end(), static_cast<std::uint8_t>(10 * n));
        if (!writer.addFrame(std::move(rgba)))
            return writer.failure();
    }
    return writer.finish(error) ? "" : error;
}

} // namespace

TEST(InspectVideo, PrintsWhatTheRecordingHoldsOnOneLine) {
    const std::string dir = canopy_test::tempDir("inspect_video");
    struct Case {
        const char* name;
        int fps, frames;
        bool sound;
        const char* line;
    } cases[] = {
        {"toned.mkv", 24, 36, true, "320 240 24 36 h264 aac 48000 1.500000\n"},
        {"silent.mp4", 30, 20, false, "320 240 30 20 h264 none 0 0.000000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_EQ(makeMovie(path, c.fps, c.frames, c.sound), "");
        ProgramResult r = inspectVideo({path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.line);
    }
}

TEST(InspectVideo, RefusesWhatIsNotARecording) {
    const std::string dir = canopy_test::tempDir("inspect_video_bad");
    std::ofstream(dir + "/noise.mkv") << std::string(3000, '\x1a');
    ASSERT_TRUE(canopy_test::writePng(dir + "/still.png", 4, 4, 3, std::vector<std::uint8_t>(48)));
    for (const std::string name : {"noise.mkv", "still.png", "absent.mp4"}) {
        SCOPED_TRACE(name);
        ProgramResult r = inspectVideo({dir + "/" + name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(dir + "/" + name + ": ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    ProgramResult none = inspectVideo({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("usage: canopy-inspect video FILE"), std::string::npos);
}
