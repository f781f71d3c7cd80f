// Whole frames of the presentation: the real loadDemo on the staged stand-in data,
// a fixed seed and a scripted spectrum, a short run-in before each chosen demo time,
// and the frame compared with a reference PNG under tests/driver/score/reference/.
// scripts/renew_references.sh rewrites the references on purpose
// (CANOPY_RENEW_REFERENCES=1).
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "effects/ambient.h"
#include "effects/noise.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/effect_fixture.h"
#include "support/score_guard.h"
#include "support/scripted_spectrum.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace canopy_test;

namespace {

constexpr std::uint32_t kSeed = 20240601;
constexpr double kDemoStart = 20.0; // clock seconds at demo time 0

float scripted[512];
const float* scriptedSpectrum() {
    return scripted;
}

// An accent every 1.3 s on band 67 and half-way between on band 72; band 162
// swells slowly and now and then crosses its flash threshold.
void scriptSpectrum(float t) {
    float phase = std::fmod(t, 1.3f);
    std::fill(std::begin(scripted), std::end(scripted), 0.0f);
    scripted[67] = phase < 0.1f ? 0.3f : 0.02f;
    scripted[72] = (phase > 0.65f && phase < 0.75f) ? 0.2f : 0.01f;
    scripted[162] = 0.03f + 0.2f * std::pow(0.5f + 0.5f * std::sin(0.7f * t + 2.5f), 8.0f);
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// Runs the score from `from` to `to` (demo seconds) at `fps`, the last frame at `to` exactly.
void runFrames(float from, float to, float fps) {
    int steps = std::max(1, static_cast<int>(std::lround((to - from) * fps)));
    float dt = 1.0f / fps;
    for (int i = 0; i <= steps; ++i) {
        float t = (i == steps) ? to : from + i * dt;
        canopy::setManualClock(kDemoStart + t);
        scriptSpectrum(t);
        runSchedule(t, dt);
    }
}

struct Difference {
    double mean = 0;       // mean absolute difference per channel, 0..255
    double largeShare = 0; // share of pixels with a channel off by more than 24
};

Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    Difference d;
    size_t pixels = a.size() / 4;
    long total = 0;
    size_t large = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            int diff = std::abs(a[i * 4 + c] - b[i * 4 + c]);
            total += diff;
            worst = std::max(worst, diff);
        }
        large += worst > 24;
    }
    d.mean = static_cast<double>(total) / (pixels * 3.0);
    d.largeShare = static_cast<double>(large) / pixels;
    return d;
}

// The back buffer as RGBA rows top first, as readPngRgba gives a file.
std::vector<std::uint8_t> frameTopFirst() {
    std::vector<std::uint8_t> bottomFirst = readPixels();
    std::vector<std::uint8_t> top(bottomFirst.size());
    const size_t row = 800 * 4;
    for (int y = 0; y < 600; ++y)
        std::copy_n(bottomFirst.begin() + static_cast<long>((599 - y) * row), row,
                    top.begin() + static_cast<long>(y * row));
    for (size_t i = 3; i < top.size(); i += 4)
        top[i] = 255; // a file has no alpha to compare
    return top;
}

std::vector<std::uint8_t> rgbOf(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i),
                   rgba.begin() + static_cast<long>(i) + 3);
    return rgb;
}

} // namespace

TEST(Frames, PresentationMatchesTheReferenceFrames) {
    std::string binDir = envOr("CANOPY_BIN_DIR", ".");
    std::string referenceDir = envOr("CANOPY_SOURCE_DIR", ".") + "/tests/driver/score/reference";
    bool renew = std::getenv("CANOPY_RENEW_REFERENCES") != nullptr;
    ASSERT_TRUE(std::filesystem::exists(binDir + "/data/tr1.png"))
        << "no staged data in " << binDir << "/data: build the stage-data target";

    canopy_test::ScoreGuard guard;
    glWindow();
    resetGlState();
    canopy::ScoreStart start;
    start.seed = kSeed;
    start.inputs.spectrum = canopy_test::scriptedSource(scriptedSpectrum);
    start.inputs.startMusic = [](const char*) { return false; };
    start.inputs.clock = canopy::manualClock;
    WorkingDirectory cd(binDir);

    struct Shot {
        float t;     // demo seconds
        float runIn; // seconds drawn before it
        float fps;   // rate of the run-in
    } shots[] = {
        {2.0f, 1.0f, 15},   {30.0f, 1.0f, 15},  {100.0f, 1.0f, 15},
        {165.5f, 1.0f, 15}, {170.0f, 2.1f, 10}, {175.0f, 7.1f, 10},
    };
    for (const Shot& shot : shots) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06.2f.png", shot.t);
        SCOPED_TRACE(name);
        resetGlState();
        // The score started at the run-in's first frame, as --start would have it
        // (the first shot loads the resources, the others restart on them).
        start.time = std::max(0.0f, shot.t - shot.runIn);
        canopy::setManualClock(kDemoStart + start.time);
        canopy::startScore(start);
        runFrames(static_cast<float>(start.time), shot.t, shot.fps);
        std::vector<std::uint8_t> frame = frameTopFirst();

        std::string reference = referenceDir + "/" + name;
        if (renew) {
            std::filesystem::create_directories(referenceDir);
            ASSERT_TRUE(writePng(reference, 800, 600, 3, rgbOf(frame)));
            continue;
        }
        int w = 0, h = 0;
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(readPngRgba(reference, w, h, expected))
            << "missing reference: run scripts/renew_references.sh";
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, 600);
        Difference d = compare(frame, expected);
        EXPECT_LT(d.mean, 1.5);
        EXPECT_LT(d.largeShare, 0.005);
        if (d.mean >= 1.5 || d.largeShare >= 0.005) {
            static const std::string failDir = tempDir("frames");
            std::string actual = failDir + "/" + name;
            writePng(actual, 800, 600, 3, rgbOf(frame));
            ADD_FAILURE() << "frame written to " << actual;
        }
    }
}
