// Starting the score at a demo time: a fresh start of the live program, a seek,
// a loop's next pass, and a recording in a process of its own all draw the same
// frames, bit for bit, from the same seed; frame steps draw those of a fresh start. Every clock
// value is dyadic, so each way computes exactly the same times. On the staged stand-in data and
// soundtrack.
#include "audio/audio_analysis.h"
#include "driver/live/keys.h"
#include "driver/live/shell.h"
#include "driver/live/transport.h"
#include "driver/score/demo_time.h"
#include "driver/score/schedule.h"
#include "facts/data_files.h"
#include "facts/picture.h"
#include "platform/clock.h"
#include "support/effect_fixture.h"
#include "support/gl_context.h"
#include "support/png_io.h"
#include "support/run_program.h"
#include "support/scripted_spectrum.h"
#include "support/state_guard.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace canopy_test;

namespace {

constexpr std::uint32_t kStartSeed = 7;
constexpr double kAt = 30.25;           // demo seconds, where every way starts the score
constexpr double kStartStep = 1.0 / 64; // seconds a frame (the recording's --fps 64)
constexpr int kStartFrames = 6;         // frames compared
constexpr double kStartClock = 1.0;     // clock at the first frame, as the recording pins it
constexpr int kStartWidth = canopy::picture::kWidth, kStartHeight = canopy::picture::kHeight;

using Picture = std::vector<std::uint8_t>; // RGB, rows top first

std::vector<float> startSoundtrack; // the staged soundtrack's mono mix, as the recording decodes it
float startBands[canopy::kSpectrumBands];
std::vector<Picture> keptPictures;

// The spectrum at the frame's demo time, as the recording computes it.
const float* startSpectrum() {
    canopy::spectrumAt(startSoundtrack, std::lround(canopy::demoTime() * canopy::kAnalysisRate),
                       startBands);
    return startBands;
}

Picture pictureOf(const std::vector<std::uint8_t>& rgbaBottomFirst) {
    Picture rgb(static_cast<size_t>(kStartWidth) * kStartHeight * 3);
    for (int y = 0; y < kStartHeight; ++y)
        for (int x = 0; x < kStartWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(kStartHeight - 1 - y) * kStartWidth + x) * 3 + c] =
                    rgbaBottomFirst[(static_cast<size_t>(y) * kStartWidth + x) * 4 + c];
    return rgb;
}

// The shell's frame: the score, then the picture as the score left it.
void drawAndKeepPicture(float t, float dt) {
    runSchedule(t, dt);
    keptPictures.push_back(pictureOf(readPixels(kStartWidth, kStartHeight)));
}

canopy::ShellOptions startingAtOptions(double time) {
    canopy::ShellOptions options;
    options.display.windowed = true;
    options.seeded = true;
    options.seed = kStartSeed;
    options.startTime = time;
    options.score.spectrum = canopy_test::scriptedSource(startSpectrum);
    options.score.startMusic = [](const char*) { return false; };
    options.score.clock = canopy::manualClock;
    options.shell.frame = drawAndKeepPicture;
    options.shell.escapePressed = [] { return false; };
    return options;
}

// Opens the shell at `time` with the clock at `clock`; the first frame's step is
// an ordinary one, as the recording's is.
void openShellAt(double time, double clock) {
    canopy::setManualClock(clock);
    ASSERT_TRUE(initDemo(startingAtOptions(time))) << "needs a display: run under xvfb-run";
    lastFrameTime = static_cast<float>(clock - kStartStep);
}

void picturesFrom(double clock, int count) {
    for (int i = 0; i < count; ++i) {
        canopy::setManualClock(clock + i * kStartStep);
        drawFrame();
    }
}

std::vector<Picture> byFreshStart() {
    openShellAt(kAt, kStartClock);
    keptPictures.clear();
    picturesFrom(kStartClock, kStartFrames);
    shutdownDemo();
    return keptPictures;
}

// From 100 s, ten frames, then a seek back to kAt.
std::vector<Picture> bySeek() {
    const double lead = 10 * kStartStep;
    openShellAt(100.0, kStartClock - lead);
    picturesFrom(kStartClock - lead, 10);
    canopy::setManualClock(kStartClock);
    canopy::seekDemo(kAt);
    keptPictures.clear();
    picturesFrom(kStartClock, kStartFrames);
    shutdownDemo();
    return keptPictures;
}

// A loop of kAt..kAt + 0.25: the first pass's 17 frames, then the second pass,
// which the loop turns to on the frame at kStartClock.
std::vector<Picture> byLoopPass() {
    const double firstPass = 17 * kStartStep;
    canopy::setDemoLoop(kAt, kAt + 0.25);
    openShellAt(kAt, kStartClock - firstPass);
    picturesFrom(kStartClock - firstPass, 17);
    keptPictures.clear();
    picturesFrom(kStartClock, kStartFrames);
    shutdownDemo();
    return keptPictures;
}

// canopy --record of the same span as numbered PNGs.
std::vector<Picture> byRecording() {
    const std::string dir = tempDir("start-record");
    char until[32];
    std::snprintf(until, sizeof until, "%.6f", kAt + kStartFrames * kStartStep);
    ProgramResult r = runProgram({binDir() + "/canopy", "--record", dir + "/f%03d.png", "--start",
                                  std::to_string(kAt), "--until", until, "--fps", "64", "--seed",
                                  std::to_string(kStartSeed), "--quiet"},
                                 {}, binDir());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Picture> frames;
    for (int n = 0; n < kStartFrames; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%03d.png", n);
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgba;
        if (!readPngRgba(dir + name, w, h, rgba) || w != kStartWidth || h != kStartHeight) {
            ADD_FAILURE() << "no frame " << dir << name;
            break;
        }
        Picture rgb;
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i),
                       rgba.begin() + static_cast<long>(i) + 3);
        frames.push_back(std::move(rgb));
    }
    return frames;
}

long differingPictureBytes(const Picture& a, const Picture& b) {
    if (a.size() != b.size())
        return static_cast<long>(std::max(a.size(), b.size()));
    long n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace

TEST(StartScore, EveryWayToStartAtATimeDrawsTheSameFrames) {
    WorkingDirectory cd(binDir());
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(canopy::files::kMusic, startSoundtrack, error,
                                      std::lround((kAt + 2) * canopy::kAnalysisRate)))
        << error;

    const std::vector<Picture> recorded = byRecording();
    ASSERT_EQ(recorded.size(), static_cast<size_t>(kStartFrames));
    struct Way {
        const char* name;
        std::vector<Picture> (*run)();
    } ways[] = {{"fresh start", byFreshStart}, {"seek", bySeek}, {"loop pass", byLoopPass}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        StateGuard guard;
        const std::vector<Picture> frames = way.run();
        ASSERT_EQ(frames.size(), recorded.size());
        for (size_t n = 0; n < frames.size(); ++n) {
            EXPECT_EQ(differingPictureBytes(frames[n], recorded[n]), 0) << "frame " << n;
            if (differingPictureBytes(frames[n], recorded[n]) != 0) {
                const std::string dir = tempDir("start-differs");
                writePng(dir + "/live.png", kStartWidth, kStartHeight, 3, frames[n]);
                writePng(dir + "/recorded.png", kStartWidth, kStartHeight, 3, recorded[n]);
                ADD_FAILURE() << "frames written to " << dir;
                break;
            }
        }
    }
    // The frames move: a start that froze the score would pass the comparisons above.
    EXPECT_GT(differingPictureBytes(recorded.front(), recorded.back()), 10000);
}

namespace {
// [SECTION] Frame steps

// The shell opened at `time`, its first frame drawn at `clock` after a step of
// one frame (1/60 s), as a fresh start at 60 frames a second draws it.
void openShellAt60(double time, double clock) {
    canopy::setManualClock(clock);
    ASSERT_TRUE(initDemo(startingAtOptions(time))) << "needs a display: run under xvfb-run";
    lastFrameTime = static_cast<float>(clock - canopy::kFrameStep);
}

// A fresh start at `time`: `count` frames, 1/60 s apart.
std::vector<Picture> freshFramesAt60(double time, int count) {
    double clock = kStartClock;
    openShellAt60(time, clock);
    keptPictures.clear();
    for (int i = 0; i < count; ++i, clock += canopy::kFrameStep) {
        canopy::setManualClock(clock);
        drawFrame();
    }
    shutdownDemo();
    return keptPictures;
}

void pressKey(int key) {
    canopy::keyCallback(canopy::demoWindow(), key, 0, GLFW_PRESS, 0);
}

} // namespace

// Paused at kAt, `.` draws the frames the running score draws at 60 frames a
// second, and `,` the frame a fresh start at 1/60 s before draws first.
TEST(StartScore, FrameStepsDrawTheFramesOfAFreshStart) {
    WorkingDirectory cd(binDir());
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(canopy::files::kMusic, startSoundtrack, error,
                                      std::lround((kAt + 2) * canopy::kAnalysisRate)))
        << error;
    constexpr int kSteps = 3;
    std::vector<Picture> stepped;
    double backTo = 0.0; // demo seconds the step back lands on
    {
        StateGuard guard;
        openShellAt60(kAt, kStartClock);
        canopy::pauseDemo(true);
        keptPictures.clear();
        drawFrame(); // the frame at the pause
        for (int i = 0; i < kSteps; ++i) {
            pressKey(GLFW_KEY_PERIOD);
            drawFrame();
        }
        EXPECT_TRUE(canopy::demoPaused());
        backTo = canopy::demoTime() - canopy::kFrameStep;
        pressKey(GLFW_KEY_COMMA);
        drawFrame();
        EXPECT_FLOAT_EQ(static_cast<float>(canopy::demoTime()), static_cast<float>(backTo));
        // Paused frames after a step hold the still: no more score frames.
        drawFrame();
        stepped = keptPictures;
        shutdownDemo();
    }
    ASSERT_EQ(stepped.size(), static_cast<size_t>(kSteps + 2));

    std::vector<Picture> running;
    {
        StateGuard guard;
        running = freshFramesAt60(kAt, kSteps + 1);
    }
    std::vector<Picture> back;
    {
        StateGuard guard;
        back = freshFramesAt60(backTo, 1);
    }
    ASSERT_EQ(running.size(), static_cast<size_t>(kSteps + 1));
    ASSERT_EQ(back.size(), 1u);
    const std::string dir = tempDir("start-steps");
    for (int n = 0; n <= kSteps; ++n) {
        EXPECT_EQ(differingPictureBytes(stepped[n], running[n]), 0) << "step " << n;
        writePng(dir + "/step" + std::to_string(n) + ".png", kStartWidth, kStartHeight, 3,
                 stepped[n]);
    }
    EXPECT_EQ(differingPictureBytes(stepped[kSteps + 1], back[0]), 0) << "the step back";
    writePng(dir + "/back.png", kStartWidth, kStartHeight, 3, stepped[kSteps + 1]);
    // Each step shows a new picture; the step back is a fresh start, not the
    // running score's frame at that time.
    EXPECT_GT(differingPictureBytes(stepped[0], stepped[1]), 0);
    EXPECT_GT(differingPictureBytes(stepped[kSteps + 1], running[kSteps - 1]), 0);
}
