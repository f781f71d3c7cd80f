// The warm-up: drawn inside one tile at the picture's centre, with every piece of
// GL state it changes given back, so the frames after it are the frames drawn
// without it, byte for byte. The real loadDemo on the staged stand-in data.
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "driver/score/warm_up.h"
#include "facts/cues.h"
#include "platform/clock.h"
#include "support/effect_fixture.h"
#include "support/score_guard.h"
#include "support/scripted_spectrum.h"

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>

using namespace canopy_test;

namespace {

constexpr double kWarmClockAtZero = 20.0; // clock seconds at demo time 0

float warmTestBands[512];
const float* warmTestSpectrum() {
    return warmTestBands;
}

// Frames from `from` at 10 fps, each read back: the start, the main sequence's
// accents, the fade and the credits' first seconds all pass through here.
std::vector<std::vector<std::uint8_t>> framesFrom(float from, int count) {
    canopy::restartScore(from);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        const float t = from + i * 0.1f;
        canopy::setManualClock(kWarmClockAtZero + t);
        runSchedule(t, 0.1f);
        frames.push_back(readPixels());
    }
    return frames;
}

} // namespace

TEST(WarmUp, LeavesTheFramesAfterItAndTheGlStateAsTheyWere) {
    const char* binDir = std::getenv("CANOPY_BIN_DIR");
    const std::string bin = binDir ? binDir : ".";
    ASSERT_TRUE(std::filesystem::exists(bin + "/data/tr1.png"))
        << "no staged data in " << bin << "/data: build the stage-data target";
    ScoreGuard guard;
    glWindow();
    resetGlState();
    WorkingDirectory cd(bin);
    warmTestBands[67] = 0.3f; // the discs' accents, so the main sequence's frames move
    canopy::ScoreStart start;
    start.seed = 7;
    start.inputs.spectrum = scriptedSource(warmTestSpectrum);
    start.inputs.startMusic = [](const char*) { return false; };
    start.inputs.clock = canopy::manualClock;
    canopy::setManualClock(kWarmClockAtZero);
    canopy::startScore(start);

    using namespace canopy::score;
    for (float from : {0.0f, kCirclesFrom + 1, kFadeFrom + 1, kCreditsFrom}) {
        SCOPED_TRACE(from);
        const auto without = framesFrom(from, 4);

        // A state the warm-up must give back as found: a scissor of the caller's
        // own, switched off, and the picture filled with one colour.
        glScissor(1, 2, 3, 4);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.25f, 0.5f, 0.75f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::vector<double> state = fixedFunctionState();
        canopy::warmUpScore();
        EXPECT_EQ(fixedFunctionState(), state);

        // Outside its tile the picture keeps the fill; inside, the warm-up drew.
        const Rgba corner = pixelAt(10, 10);
        EXPECT_EQ(corner.r, 64);
        EXPECT_EQ(corner.g, 128);
        EXPECT_EQ(corner.b, 191);
        const Rgba edge = pixelAt(383, 300);
        EXPECT_EQ(edge.b, 191) << "left of the tile";
        const Rgba centre = pixelAt(400, 300);
        EXPECT_FALSE(centre.r == 64 && centre.g == 128 && centre.b == 191)
            << "the tile at the centre was drawn";

        glClearColor(0, 0, 0, 0);
        EXPECT_TRUE(framesFrom(from, 4) == without) << "frames after the warm-up changed";
    }
}
