// The flash counter on made-up frame sequences with a known number of flashes:
// full-screen and partial changes, the darker-state limit, slow fades and grain;
// and canopy-inspect flashes on a made-up film.
#include "common/flash_analysis.h"
#include "media/output_target.h"
#include "media/video_writer.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

using canopy::tools::FlashCounter;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A frame whose left `share` of the width is grey level `a` and the rest `b`.
std::vector<std::uint8_t> frame(std::uint8_t a, std::uint8_t b = 0, double share = 1.0) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    const int split = static_cast<int>(share * kWidth + 0.5);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] = x < split ? a : b;
    return rgb;
}

FlashCounter count(int frames, double fps,
                   const std::function<std::vector<std::uint8_t>(int)>& at) {
    FlashCounter counter(fps);
    for (int i = 0; i < frames; ++i)
        counter.addFrame(at(i).data(), kWidth, kHeight);
    return counter;
}

} // namespace

TEST(FlashAnalysis, RelativeLuminanceFollowsTheSrgbCurve) {
    EXPECT_DOUBLE_EQ(canopy::tools::relativeLuminance(0, 0, 0), 0.0);
    EXPECT_NEAR(canopy::tools::relativeLuminance(255, 255, 255), 1.0, 1e-12);
    EXPECT_NEAR(canopy::tools::relativeLuminance(128, 128, 128), 0.2159, 1e-4);
    EXPECT_NEAR(canopy::tools::relativeLuminance(0, 255, 0), 0.7152, 1e-12);
}

TEST(FlashAnalysis, CountsKnownFlashesPerSecond) {
    struct Case {
        const char* name;
        int period;   // frames of one dark-light cycle at 30 fps
        double share; // of the screen that changes
        std::uint8_t light;
        std::uint8_t dark;
        int expectedMax; // flashes in the worst one-second window
    } cases[] = {
        {"full screen, 5 cycles a second", 6, 1.0, 255, 0, 5},
        {"full screen, 2 cycles a second", 15, 1.0, 255, 0, 2},
        {"a third of the screen still counts", 6, 0.34, 255, 0, 5},
        {"a fifth of the screen is too small", 6, 0.2, 255, 0, 0},
        {"a change under 10% is no flash", 6, 1.0, 40, 0, 0},
        {"both states bright: not a flash", 6, 1.0, 255, 240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashCounter counter = count(90, 30, [&](int i) {
            bool light = (i % c.period) < c.period / 2;
            return frame(light ? c.light : c.dark, c.dark, c.share);
        });
        EXPECT_EQ(counter.maxFlashes(), c.expectedMax);
    }
}

TEST(FlashAnalysis, SingleFlashInItsSecondAndNoneElsewhere) {
    // Dark, then one white half second at 2.0-2.5 s, then dark again (30 fps).
    FlashCounter counter = count(150, 30, [](int i) { return frame(i >= 60 && i < 75 ? 255 : 0); });
    ASSERT_EQ(counter.transitions().size(), 2u);
    EXPECT_EQ(counter.transitions()[0].frame, 60);
    EXPECT_EQ(counter.transitions()[0].direction, 1);
    EXPECT_EQ(counter.transitions()[1].direction, -1);
    EXPECT_EQ(counter.flashesInWindow(0), 0);
    EXPECT_EQ(counter.flashesInWindow(60), 1);
    long at = -1;
    EXPECT_EQ(counter.maxFlashes(&at), 1);
    EXPECT_EQ(at, 60);
}

TEST(FlashAnalysis, SlowFadeAndGrainAreNotFlashes) {
    // A five-second fade from black to white: one rising transition, no pair.
    FlashCounter fade =
        count(150, 30, [](int i) { return frame(static_cast<std::uint8_t>(i * 255 / 149)); });
    EXPECT_EQ(fade.maxFlashes(), 0);

    // Fine random grain of a steady mean changes every pixel every frame but not
    // the blocks' luminance.
    std::mt19937 noise(7);
    FlashCounter grain = count(90, 30, [&](int) {
        std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
        for (size_t k = 0; k < rgb.size(); k += 3)
            rgb[k] = rgb[k + 1] = rgb[k + 2] = static_cast<std::uint8_t>(60 + noise() % 40);
        return rgb;
    });
    EXPECT_EQ(grain.maxFlashes(), 0);
}

// A made-up film through the real command: at 30 fps, one second dark, then four
// full-screen white flashes in the next second (3 frames white, 4 dark), then a
// second dark: the second [1, 2) holds 4 flashes and the others none.
TEST(InspectFlashes, CountsTheFlashesOfAMadeUpFilm) {
    const std::string dir = canopy_test::tempDir("inspect_flashes");
    const std::string path = dir + "/film.mp4";
    canopy::OutputTarget target;
    std::string error;
    ASSERT_TRUE(canopy::parseOutputTarget(path, target, error)) << error;
    canopy::VideoSettings settings;
    settings.sourceWidth = settings.width = 160;
    settings.sourceHeight = settings.height = 120;
    settings.fps = 30;
    canopy::VideoWriter writer;
    ASSERT_TRUE(writer.open(target, settings, error)) << error;
    for (int n = 0; n < 90; ++n) {
        const bool white = n >= 30 && n < 58 && (n - 30) % 7 < 3;
        std::vector<std::uint8_t> buffer = writer.frameBuffer();
        buffer.assign(160 * 120 * 4, white ? 255 : 0);
        ASSERT_TRUE(writer.addFrame(std::move(buffer))) << writer.failure();
    }
    ASSERT_TRUE(writer.finish(error)) << error;

    canopy_test::ProgramResult r =
        canopy_test::runProgram({canopy_test::binDir() + "/canopy-inspect", "flashes", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 0\n1 4\n2 0\nmax 4 at 1.00\n");

    r = canopy_test::runProgram({canopy_test::binDir() + "/canopy-inspect", "flashes", dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(dir + ": ", 0), 0u) << r.err;
}
