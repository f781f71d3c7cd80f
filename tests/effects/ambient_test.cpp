// The ambient layer: the draws of start and morph in their order, the eased glide
// and its last frame, the slow growth, and the beams and sprites it draws, in a
// real GL context with the clock and the generator driven by the test.
#include "effects/ambient.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/effect_fixture.h"

using namespace canopy_test;

namespace {

// Both pictures are loaded once for the suite, while SetUp clears the GL state and puts the opaque
// picture back before each test, so a test may point ambientTexture at the other one without
// undoing it. The move curve is set once for the suite, so a test that swaps it must put it back
// itself.
class Ambient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The window comes first because a Texture needs a current GL context to upload into.
        glWindow();
        std::string dir = tempDir("ambient");
        writePng(dir + "/opaque.png", 16, 16, 4, whiteImage(16, false));
        writePng(dir + "/top.png", 16, 16, 4, whiteImage(16, true));
        opaque =
            new Texture((dir + "/opaque.png").c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
        topHalf =
            new Texture((dir + "/top.png").c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
        // A straight line from 0 to 1 makes the eased progress equal the plain progress, which
        // lets the glide test work out positions by hand.
        ambientMoveTimeLine = lineCurve(0, 1);
    }
    void SetUp() override {
        resetGlState();
        ambientTexture = opaque;
    }
    // Every beam off screen, so only the sprites show.
    static void hideBeams(ambientFragment& layer) {
        // Only x moves, so the beam still takes part in draw and still grows; it merely lands far
        // outside the view.
        for (AmbientBeam& b : layer.beams)
            b.x = 100;
    }
    static void hideSprites(ambientFragment& layer) {
        for (AmbientSprite& s : layer.sprites)
            s.x = 100;
    }

    static Texture* opaque;
    static Texture* topHalf;
};

Texture* Ambient::opaque = nullptr;
Texture* Ambient::topHalf = nullptr;

} // namespace

TEST_F(Ambient, StartScattersWithSixtyFiveDrawsInFieldOrder) {
    // Peeking gives the values the generator is about to hand out, so it has to precede start.
    // Five sprites with three draws and ten beams with five make 65; the 66th value is there to
    // prove the count.
    std::vector<int> v = peekRandoms(31337, 66);
    ambientFragment layer;
    // Marker values planted before start: the 9s must survive it, while the morphing flag must be
    // cleared, so a restart drops a glide in progress.
    layer.spritesFrom[2].size = 9;
    layer.beamsTo[7].angle = 9;
    layer.morphStartTime = 9;
    layer.morphing = true;
    layer.start();

    EXPECT_TRUE(layer.active);
    EXPECT_FALSE(layer.morphing);
    int k = 0;
    for (const AmbientSprite& s : layer.sprites) {
        // Exact equality holds only while the effect computes the same float expression from the
        // same draw; swapping two fields shifts every later value. A fraction of 0.5 gives x 0, y
        // 0 and size 0.35.
        EXPECT_EQ(s.x, 6 * fraction(v[k++]) - 3);
        EXPECT_EQ(s.y, 4 * fraction(v[k++]) - 2);
        EXPECT_EQ(s.size, 0.1f * fraction(v[k++]) + 0.3f);
    }
    for (const AmbientBeam& b : layer.beams) {
        EXPECT_EQ(b.x, 8 * fraction(v[k++]) - 4);
        EXPECT_EQ(b.y, 6 * fraction(v[k++]) - 3);
        EXPECT_EQ(b.angle, 360 * fraction(v[k++]));
        EXPECT_EQ(b.length, 0.5f * fraction(v[k++]) + 0.6f);
        EXPECT_EQ(b.halfWidth, 0.1f + 0.1f * fraction(v[k++]));
    }
    EXPECT_EQ(canopy::nextRandom(), v[65]) << "exactly 65 draws";
    // The morph arrays and time are left alone.
    EXPECT_EQ(layer.spritesFrom[2].size, 9);
    EXPECT_EQ(layer.beamsTo[7].angle, 9);
    EXPECT_EQ(layer.morphStartTime, 9);
}

TEST_F(Ambient, MorphKeepsTheCurrentStateAndDrawsNewTargets) {
    ambientFragment layer;
    canopy::seedRandom(5);
    layer.start();
    // Seeds afresh after start has used its own draws, so v[0] is the first value morph takes.
    std::vector<int> v = peekRandoms(6, 66);
    canopy::setManualClock(7.5);
    layer.morph();

    EXPECT_TRUE(layer.morphing);
    // 7.5 has an exact float form, so the stored time can be compared without a tolerance.
    EXPECT_EQ(layer.morphStartTime, 7.5f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(layer.spritesFrom[i].size, layer.sprites[i].size);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(layer.beamsFrom[i].angle, layer.beams[i].angle);
        EXPECT_EQ(layer.beamsFrom[i].halfWidth, layer.beams[i].halfWidth);
    }
    int k = 0;
    // Targets do not share all of start's ranges: sprite y spans 6 units instead of 4, and beams
    // come out longer and wider.
    for (const AmbientSprite& s : layer.spritesTo) {
        EXPECT_EQ(s.x, 6 * fraction(v[k++]) - 3);
        EXPECT_EQ(s.y, 6 * fraction(v[k++]) - 3);
        EXPECT_EQ(s.size, 0.1f * fraction(v[k++]) + 0.3f);
    }
    for (const AmbientBeam& b : layer.beamsTo) {
        EXPECT_EQ(b.x, 8 * fraction(v[k++]) - 4);
        EXPECT_EQ(b.y, 6 * fraction(v[k++]) - 3);
        EXPECT_EQ(b.angle, 360 * fraction(v[k++]));
        EXPECT_EQ(b.length, 0.7f + 0.7f * fraction(v[k++]));
        EXPECT_EQ(b.halfWidth, 0.12f * fraction(v[k++]) + 0.13f);
    }
    EXPECT_EQ(canopy::nextRandom(), v[65]);
}

TEST_F(Ambient, GlideFollowsTheCurveAndItsLastFrameNeitherMovesNorGrows) {
    ambientFragment layer;
    canopy::seedRandom(12);
    layer.start();
    canopy::setManualClock(20.0);
    layer.morph();
    // From 350 to 10 degrees the angle is a plain number: it turns back the long way.
    layer.beamsFrom[0].angle = 350;
    // Half-way the angle is 350 + 0.5 * (10 - 350) = 180; the short way round would pass through
    // 0.
    layer.beamsTo[0].angle = 10;

    // The glide lasts half a second, so 0.25 s after the morph is half of it.
    canopy::setManualClock(20.25); // progress 0.5 on a straight curve
    layer.draw(1.0f);
    EXPECT_TRUE(layer.morphing);
    // Read from the curve itself, so the exact comparisons below hold even if eval returns a value
    // a rounding step away from 0.5.
    float e = ambientMoveTimeLine->eval(0.5f);
    EXPECT_NEAR(e, 0.5f, 1e-5f);
    EXPECT_NEAR(layer.beams[0].angle, 180, 1e-3);
    for (int i = 0; i < 5; ++i) {
        const AmbientSprite& a = layer.spritesFrom[i];
        const AmbientSprite& b = layer.spritesTo[i];
        EXPECT_EQ(layer.sprites[i].x, a.x + e * (b.x - a.x));
        EXPECT_EQ(layer.sprites[i].size, a.size + e * (b.size - a.size));
    }
    const AmbientBeam& from = layer.beamsFrom[3];
    const AmbientBeam& to = layer.beamsTo[3];
    EXPECT_EQ(layer.beams[3].length, from.length + e * (to.length - from.length));
    EXPECT_EQ(layer.beams[3].halfWidth, from.halfWidth + e * (to.halfWidth - from.halfWidth));

    canopy::setManualClock(20.5); // progress exactly 1: still interpolated, at the targets
    // The step of 1 would add 0.1 to a beam's length if growth ran during the glide; landing on
    // the targets shows that it does not.
    layer.draw(1.0f);
    EXPECT_TRUE(layer.morphing);
    EXPECT_FLOAT_EQ(layer.beams[5].y, layer.beamsTo[5].y);
    EXPECT_FLOAT_EQ(layer.sprites[4].y, layer.spritesTo[4].y);

    // Copies taken at the targets, because the next draw works on the same arrays.
    AmbientBeam beam = layer.beams[5];
    AmbientSprite sprite = layer.sprites[4];
    // Progress is now 0.6 / 0.5 = 1.2. Passing 1 is what ends the glide, and that frame only
    // clears the flag.
    canopy::setManualClock(20.6);
    layer.draw(1.0f);
    EXPECT_FALSE(layer.morphing);
    EXPECT_EQ(layer.beams[5].length, beam.length) << "the ending frame does not grow";
    EXPECT_EQ(layer.sprites[4].size, sprite.size);

    // With the flag down, growth resumes at 0.1 of length and 0.06 of size per unit of step,
    // although the clock has not moved.
    layer.draw(1.0f);
    EXPECT_FLOAT_EQ(layer.beams[5].length, beam.length + 0.1f);
    EXPECT_FLOAT_EQ(layer.sprites[4].size, sprite.size + 0.06f);
}

TEST_F(Ambient, GrowthFollowsTheFrameStepWithoutBound) {
    ambientFragment layer;
    canopy::seedRandom(3);
    layer.start();
    float length = layer.beams[2].length;
    float size = layer.sprites[1].size;
    // A zero step must leave the length bit for bit the same, which the pixel tests rely on when
    // they draw with 0.
    layer.draw(0.0f);
    EXPECT_EQ(layer.beams[2].length, length);
    layer.draw(2.5f); // a first frame spanning a long start-up
    EXPECT_FLOAT_EQ(layer.beams[2].length, length + 0.25f);
    EXPECT_FLOAT_EQ(layer.sprites[1].size, size + 0.15f);
    for (int i = 0; i < 100; ++i)
        layer.draw(1.0f);
    // The shortest beam starts at 0.6, so 0.6 + 0.25 + 100 * 0.1 = 10.85 clears the limit for any
    // seed.
    EXPECT_GT(layer.beams[2].length, 10.0f);
}

TEST_F(Ambient, SpritesAlternateWhiteAndRedAtSixTenthsOpacity) {
    ambientFragment layer;
    layer.start();
    hideBeams(layer);
    // Centres 1.5 apart with half-size 0.3 leave a gap of 0.9 between neighbours, so a probe 0.35
    // from a centre falls on bare background.
    for (int i = 0; i < 5; ++i)
        layer.sprites[i] = {-3.0f + 1.5f * i, 0.0f, 0.3f};
    layer.draw(0.0f);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // 153 is 0.6 * 255 over black. Even sprites are white, and odd ones keep only the red
        // channel.
        int g = (i % 2 == 0) ? 153 : 0;
        EXPECT_RGB_NEAR(viewPixel(-3.0f + 1.5f * i, 0), 153, g, g, 2);
        EXPECT_RGB_NEAR(viewPixel(-3.0f + 1.5f * i + 0.35f, 0), 0, 0, 0, 0);
    }
}

TEST_F(Ambient, SpritePictureStandsUpright) {
    // This picture is lit in its upper half only, so a flipped texture coordinate would swap the
    // two readings below.
    ambientTexture = topHalf;
    ambientFragment layer;
    layer.start();
    hideBeams(layer);
    layer.sprites[0] = {0, 0, 1};
    for (int i = 1; i < 5; ++i)
        layer.sprites[i].x = 100;
    layer.draw(0.0f);
    EXPECT_NEAR(viewPixel(0, 0.5f).r, 153, 2);
    EXPECT_EQ(viewPixel(0, -0.5f).r, 0);
}

TEST_F(Ambient, BeamIsARedBandFadingInFromBehindItsPivot) {
    ambientFragment layer;
    layer.start();
    hideBeams(layer);
    hideSprites(layer);
    // The fields run x, y, length, half-width, angle. The other beams and the sprites are out of
    // view, so what is read comes from this beam alone.
    layer.beams[0] = {0, 0, 2.0f, 0.3f, 90.0f}; // pointing up
    layer.draw(0.0f);

    // Alpha runs from 0 at 0.3 behind the pivot to 0.5 at the front edge.
    Rgba front = viewPixel(0, 1.95f);
    // The fade covers 0.3 + 2.0 = 2.3 units. At 1.95 the probe is 2.25 along it, giving about 125;
    // at 0.85 it is 1.15 along, exactly half, giving about 64.
    EXPECT_NEAR(front.r, 255 * 0.5 * 2.25 / 2.3, 3);
    EXPECT_EQ(front.g, 0);
    EXPECT_NEAR(viewPixel(0, 0.85f).r, 255 * 0.5 * 1.15 / 2.3, 3);
    EXPECT_LE(viewPixel(0, -0.28f).r, 3);
    EXPECT_EQ(viewPixel(0, -0.35f).r, 0) << "nothing further behind";
    EXPECT_EQ(viewPixel(0.35f, 1.0f).r, 0) << "outside the half-width";
    EXPECT_EQ(viewPixel(1.5f, 0.0f).r, 0) << "rotated away from +x";
}

TEST_F(Ambient, RestoresTheMatrixAndState) {
    // A shifted matrix tells restoring from resetting: an effect that ended by loading the
    // identity would fail here.
    glTranslatef(0.25f, 0, 0);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    ambientFragment layer;
    layer.start();
    layer.draw(0.1f);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(std::equal(before, before + 16, after));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}
