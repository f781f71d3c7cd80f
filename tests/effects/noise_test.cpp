// The noise layer: the pool from the generator, the strided walk and its wrap,
// the rows it repeats, when a rebuild happens, and what the layer draws, in a
// real GL context.
#include "effects/noise.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/effect_fixture.h"

#include <cmath>
#include <cstring>

using namespace canopy_test;

namespace {

// The walk as written: one step per byte of the image, wrapping by the low 15 bits.
std::vector<std::uint8_t> walkedImage(int pos, int stride, int* endPos) {
    std::vector<std::uint8_t> image(kNoiseImageBytes);
    int p = pos;
    for (int i = 0; i < kNoiseImageBytes; ++i) {
        image[i] = noisePool[p];
        p = (p + stride) % 32768;
        if (p < 0)
            p += 32768;
    }
    *endPos = p;
    return image;
}

class Noise : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        glWindow();
        canopy::seedRandom(4242);
        makeNoiseTexture();
    }
    void SetUp() override {
        resetGlState();
        noisePos = 0;
        noiseStride = 0;
    }
    // Sets the stride so that the next rebuild, whose draw is `seed`'s first
    // value, lands on `wanted`.
    static void strideAfterNextRebuild(std::uint32_t seed, int wanted) {
        int draw = peekRandoms(seed, 1)[0];
        noiseStride = wanted - (draw % noiseStepRange + 1);
    }
};

} // namespace

TEST_F(Noise, PoolTakesOneDrawPerEntryInIndexOrder) {
    std::vector<int> values = peekRandoms(99, kNoisePoolBytes + 1);
    noiseStepRange = 7;
    noisePos = 123;
    makeNoiseTexture();
    for (int i = 0; i < kNoisePoolBytes; ++i)
        ASSERT_EQ(noisePool[i], values[i] % 160 + 16) << i;
    EXPECT_EQ(canopy::nextRandom(), values[kNoisePoolBytes]) << "exactly 32768 draws";
    EXPECT_EQ(noiseStepRange, 100);
    EXPECT_EQ(noisePos, 0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), noiseTextureId);
}

TEST_F(Noise, RebuildWalksThePoolWithTheGrownStride) {
    struct Case {
        int pos;
        int strideBefore;
        const char* what;
    } cases[] = {
        {0, 0, "first rebuild from the start"},
        {32000, 517, "position near the end wraps"},
        {5, 32760, "stride past the pool size wraps every step"},
        {17, 70000, "only the stride modulo 32768 matters"},
        {300, 12345, "an odd stride visits every entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> values = peekRandoms(2024 + c.pos, 1);
        noisePos = c.pos;
        noiseStride = c.strideBefore;
        rebuildNoiseImage();
        int grown = c.strideBefore + values[0] % 100 + 1;
        EXPECT_EQ(noiseStride, grown);
        int endPos = 0;
        std::vector<std::uint8_t> expected = walkedImage(c.pos, grown, &endPos);
        EXPECT_EQ(std::memcmp(noiseImage, expected.data(), kNoiseImageBytes), 0);
        EXPECT_EQ(noisePos, endPos);
    }
}

TEST_F(Noise, StrideMultipleOfThePoolMakesOneValue) {
    strideAfterNextRebuild(5, 2 * 32768);
    noisePos = 999;
    rebuildNoiseImage();
    EXPECT_EQ(noiseStride, 65536);
    for (int i = 0; i < kNoiseImageBytes; ++i)
        ASSERT_EQ(noiseImage[i], noisePool[999]);
}

// Why the grain shows vertical streaks now and then: a row of the image is 512
// steps of the walk, and 512 x stride is a whole number of turns of the 32768
// pool once stride is a multiple of 64, so every row is the same row. For a
// stride with 2^k (k < 6) in it the rows repeat every 64 / 2^k rows: 64 for an
// odd stride, 2 for a multiple of 32. The stride grows by 1 to 100 at every
// rebuild, so about one rebuild in 64 draws columns.
TEST_F(Noise, RowsRepeatEverySixtyFourRowsOverTheStridesPowerOfTwo) {
    struct Case {
        int stride;
        int period; // rows
    } cases[] = {{1, 64}, {99, 64}, {2, 32}, {20, 16}, {40, 8},
                 {16, 4}, {96, 2},  {64, 1}, {192, 1}, {32768 + 7, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stride);
        strideAfterNextRebuild(11, c.stride);
        noisePos = 321;
        rebuildNoiseImage();
        ASSERT_EQ(noiseStride, c.stride);
        auto row = [](int y) { return noiseImage + static_cast<size_t>(y) * kNoiseSize; };
        int repeats = 0, halfRepeats = 0;
        for (int y = 0; y + c.period < kNoiseSize; ++y) {
            repeats += std::memcmp(row(y), row(y + c.period), kNoiseSize) == 0;
            if (c.period > 1)
                halfRepeats += std::memcmp(row(y), row(y + c.period / 2), kNoiseSize) == 0;
        }
        EXPECT_EQ(repeats, kNoiseSize - c.period) << "every row repeats";
        EXPECT_EQ(halfRepeats, 0) << "and not sooner";
    }
}

TEST_F(Noise, FirstDrawRebuildsThenOnlyAfterTwoHundredthsAccumulate) {
    noise0Fragment noise;
    canopy::setManualClock(3.0);
    noise.start();
    EXPECT_TRUE(noise.active);
    EXPECT_EQ(noise.alpha, 0.4f);
    EXPECT_EQ(noise.regenTimer, 3.0f);

    canopy::seedRandom(11);
    noise.draw(0.0f);
    EXPECT_NE(noiseStride, 0) << "the first draw rebuilds whatever dt is";
    EXPECT_EQ(noise.regenTimer, 0.0f);

    // Small steps: the same grain until the sum exceeds 0.02 s.
    struct Step {
        float dt;
        bool rebuilds;
    } steps[] = {{0.01f, false}, {0.01f, false}, {0.005f, true},
                 {0.02f, false}, {0.03f, true},  {0.03f, true}};
    for (const Step& s : steps) {
        int stride = noiseStride;
        std::uint32_t state = canopy::randState();
        noise.draw(s.dt);
        EXPECT_EQ(noiseStride != stride, s.rebuilds) << "dt " << s.dt;
        EXPECT_EQ(canopy::randState() != state, s.rebuilds) << "one draw per rebuild only";
    }
}

TEST_F(Noise, DrawsWhiteGrainAtAlphaTimesTexelMirroredLeftToRight) {
    // A pool whose first 256 entries of every 512 are dim and the rest bright:
    // with stride 1 from 0 the image's left half is 16 and its right half 175.
    for (int i = 0; i < kNoisePoolBytes; ++i)
        noisePool[i] = (i % 512 < 256) ? 16 : 175;
    strideAfterNextRebuild(8, 32768 + 1);
    noise0Fragment noise;
    noise.start();
    noise.alpha = 1.0f;
    noise.draw(0.05f);
    EXPECT_EQ(noiseStride, 32769);
    // Texture coordinate s = 1 is at the left of the screen.
    EXPECT_NEAR(viewPixel(-2, 0).r, 175, 2);
    EXPECT_NEAR(viewPixel(2, 0).r, 16, 2);
    EXPECT_RGB_NEAR(viewPixel(-2, 2), 175, 175, 175, 2);

    // dt 0 adds nothing to the timer: the grain stays, only the opacity changes.
    struct Case {
        float alpha;
        int expected; // over black, for texel 175
    } cases[] = {{0.0f, 0}, {0.5f, 88}, {1.0f, 175}, {4.0f, 175}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        resetGlState();
        noise.alpha = c.alpha;
        noise.draw(0.0f);
        EXPECT_EQ(noiseStride, 32769);
        EXPECT_NEAR(viewPixel(-2, 0).r, c.expected, 2);
    }

    // Invisible, yet rebuilt and uploaded.
    resetGlState();
    noise.alpha = 0.0f;
    noise.draw(0.05f);
    EXPECT_NE(noiseStride, 32769);
    EXPECT_EQ(viewPixel(-2, 0).r, 0);
}

TEST_F(Noise, ReleaseDeletesTheTextureAndStops) {
    noise0Fragment noise;
    noise.start();
    GLuint id = noiseTextureId;
    ASSERT_TRUE(glIsTexture(id));
    noise.release();
    EXPECT_FALSE(noise.active);
    EXPECT_FALSE(glIsTexture(id));
    makeNoiseTexture(); // the other tests draw with it
}
