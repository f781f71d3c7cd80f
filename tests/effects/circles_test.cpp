// Circles: the draws of start, the two arrangements of discs, their turning and
// drift, the alpha curve, and the 1.4 s life, in a real GL context with the
// clock and the generator driven by the test.
#include "effects/circles.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/effect_fixture.h"

#include <cmath>

using namespace canopy_test;

namespace {

constexpr float kPi = 3.14159265f;

// The picture is opaque throughout, so discs show as squares and their corners can be probed.
// SetUp puts back a blend curve fixed at 1 and a move curve fixed at 0 before each test, which
// leaves full-strength colours and no drift. It also replaces any curve a test installed and then
// deleted, so the globals do not carry a dead pointer into the next test.
class Circles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        glWindow();
        std::string dir = tempDir("circles");
        writePng(dir + "/opaque.png", 16, 16, 4, whiteImage(16, false));
        circleTexture =
            new Texture((dir + "/opaque.png").c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
        fullAlpha = lineCurve(1, 1);
        noDrift = lineCurve(0, 0);
    }
    void SetUp() override {
        resetGlState();
        circleBlendTimeLine = fullAlpha;
        circleMoveTimeLine = noDrift;
    }
    // A group at the centre, unit scale, started at clock 0, drawn at `age`.
    static circlesFragment drawnAt(int variant, double age, float swing = 1.0f) {
        circlesFragment group;
        canopy::setManualClock(0.0);
        // start takes its time from the clock and fills the fields with random values, so the
        // clock is set before it and the fixed values are written after it.
        group.start();
        group.x = 0;
        group.y = 0;
        group.scale = 1;
        group.swing = swing;
        group.variant = variant;
        canopy::setManualClock(age);
        group.draw(0.0f);
        // Returned by value so a test can see whether the draw left the group active.
        return group;
    }
    enum Colour { Black, White, Red };
    static void expectColour(float x, float y, Colour c, const char* what) {
        SCOPED_TRACE(what);
        Rgba p = viewPixel(x, y);
        // White and red both have full red, so green and blue alone tell them apart.
        int r = c == Black ? 0 : 255;
        int gb = c == White ? 255 : 0;
        EXPECT_RGB_NEAR(p, r, gb, gb, 2);
    }

    static TimeLine* fullAlpha;
    static TimeLine* noDrift;
};

TimeLine* Circles::fullAlpha = nullptr;
TimeLine* Circles::noDrift = nullptr;

} // namespace

TEST_F(Circles, StartTakesFourFractionsThenTwoCoinTosses) {
    int variants[2] = {0, 0};
    int negative = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // Nothing may draw a random number between this peek and start, or every expected value
        // would be off by one. The seventh value checks the count.
        std::vector<int> v = peekRandoms(seed, 7);
        // Multiples of 0.5 are exact in float, so the start time can be compared for equality.
        canopy::setManualClock(seed * 0.5);
        circlesFragment group;
        group.start();
        EXPECT_TRUE(group.active);
        EXPECT_EQ(group.startTime, static_cast<float>(seed * 0.5));
        EXPECT_EQ(group.x, 3 * fraction(v[0]) - 1.5f);
        EXPECT_EQ(group.y, 2.6f * fraction(v[1]) - 1.3f);
        EXPECT_EQ(group.scale, fraction(v[2]) + 1.2f);
        float swing = 0.7f * fraction(v[3]) + 1;
        // The first toss picks the sign: an odd value turns the swing negative, and its size stays
        // 1 plus up to 0.7.
        EXPECT_EQ(group.swing, v[4] % 2 == 1 ? -swing : swing);
        EXPECT_EQ(group.variant, v[5] % 2);
        EXPECT_EQ(canopy::nextRandom(), v[6]) << "exactly six draws";
        ++variants[group.variant];
        negative += group.swing < 0;
    }
    // Loose bounds over 40 seeds: they allow an uneven split but catch a toss stuck on one side.
    EXPECT_GT(variants[0], 5);
    EXPECT_GT(variants[1], 5);
    EXPECT_GT(negative, 5);
    EXPECT_LT(negative, 35);
}

TEST_F(Circles, VariantZeroWhiteCoreRedSatellitesWhiteMoon) {
    // At age 0 no disc has turned, so each one lies on an axis.
    drawnAt(0, 0.0);
    expectColour(0, 0, White, "core, half-size 1");
    expectColour(0.9f, 0.9f, White, "core corner");
    expectColour(1.3f, 0, Red, "satellite 1.5 to the right, half-size 0.5");
    expectColour(2.2f, 0, White, "moon 0.7 beyond the satellite, half-size 0.2");
    // The moon is centred at 1.5 + 0.7 = 2.2 and ends at 2.4.
    expectColour(2.45f, 0, Black, "nothing past the moon");
    expectColour(0, -1.8f, Red, "second satellite 1.5 below");
    expectColour(0, 1.6f, Black, "nothing above the core");
}

TEST_F(Circles, VariantOneRedCoreWhiteSatellitesAndMoon) {
    drawnAt(1, 0.0);
    expectColour(0, 0, Red, "core, half-size 0.6");
    expectColour(-2.0f, 0, White, "satellite 1.6 to the left, half-size 1");
    // The satellite's top edge is at 1.0 and the moon reaches from 1.0 to 2.4, so this point can
    // be white only because of the moon.
    expectColour(-1.6f, 2.2f, White, "moon 1.7 above that satellite, half-size 0.7");
    expectColour(0, -1.2f, White, "small satellite 1 below, half-size 0.4");
    expectColour(1.5f, 0, Black, "nothing to the right");
}

TEST_F(Circles, SatellitesTurnFifteenDegreesASecond) {
    // 15 degrees a second for 1.2 s.
    drawnAt(0, 1.2); // a = 18 degrees
    float a = 18 * kPi / 180;
    expectColour(1.5f * std::cos(a), 1.5f * std::sin(a), Red, "counter-clockwise satellite");
    // This one starts straight below at (0, -1.5), and turning clockwise carries it to the left,
    // to about (-0.46, -1.43).
    expectColour(-1.5f * std::sin(a), -1.5f * std::cos(a), Red, "clockwise satellite");
    // At age 0 the first satellite covers this point, since it spans -0.5 to 0.5 in y; black shows
    // it has turned away.
    expectColour(1.5f, -0.35f, Black, "where the first satellite was not");
    // The moon turns 2a about the group in all: 0.7 from the satellite at 36 degrees.
    expectColour(1.5f * std::cos(a) + 0.7f * std::cos(2 * a),
                 1.5f * std::sin(a) + 0.7f * std::sin(2 * a), White, "moon");
}

TEST_F(Circles, VariantOneMoonTurnsOnAboutItsSatellite) {
    drawnAt(1, 1.2); // a = 18 degrees
    float a = 18 * kPi / 180;
    // The satellite turns clockwise; the moon's frame adds 2a back, so it sits
    // 1.7 from the satellite in the direction a from straight up.
    float satX = -1.6f * std::cos(a), satY = 1.6f * std::sin(a);
    // About (-2.05, 2.11): the satellite's -a and the moon's +2a leave a net turn of +a.
    float moonX = satX - 1.7f * std::sin(a), moonY = satY + 1.7f * std::cos(a);
    expectColour(satX, satY, White, "satellite");
    // Steps 0.55 along the moon's own tilted axis, which stays within its half-size of 0.7.
    expectColour(moonX - 0.55f * std::cos(a), moonY - 0.55f * std::sin(a), White,
                 "left part of the turned moon");
    expectColour(satX + 0.55f, moonY, Black, "where an unturned moon would reach");
}

TEST_F(Circles, DriftIsTheMoveCurveTimesSwing) {
    TimeLine* halfway = lineCurve(0.5f, 0.5f);
    circleMoveTimeLine = halfway;
    // The curve's 0.5 times the swing of -1 gives -0.5, so the core covers x from -1.5 to 0.5.
    drawnAt(0, 0.3, -1.0f); // centre moves to x = -0.5
    expectColour(-1.45f, 0, White, "core shifted left");
    // y is 0.9 to stay above the first satellite, which has moved left too and now lies near (1,
    // 0.1).
    expectColour(0.6f, 0.9f, Black, "right edge of the unshifted core is empty");
    // Deleted only after the last draw, as the global still points to it until the next SetUp.
    delete halfway;
}

TEST_F(Circles, AlphaFollowsTheBlendCurveOverTheLife) {
    TimeLine* fadeIn = lineCurve(0, 1);
    circleBlendTimeLine = fadeIn;
    // 0.7 s of the 1.4 s life is u = 0.5, so white at half alpha over black reads about 128.
    drawnAt(0, 0.7); // u = 0.5
    EXPECT_NEAR(viewPixel(0, 0).r, 128, 2);
    delete fadeIn;
}

TEST_F(Circles, DrawnAtOnePointFourThenIdleWithoutDrawing) {
    // An age of exactly 1.4 still draws; the end comes only past it.
    circlesFragment group = drawnAt(0, 1.4);
    EXPECT_TRUE(group.active);
    EXPECT_EQ(viewPixel(0, 0).r, 255);

    // Wipes the first draw's pixels, so black afterwards means the second draw added nothing.
    resetGlState();
    // The next float above 1.4 is the smallest possible overrun. As the group started at 0, the
    // age equals the clock with no rounding from a subtraction.
    canopy::setManualClock(std::nextafter(1.4f, 2.0f));
    group.draw(0.0f);
    EXPECT_FALSE(group.active);
    EXPECT_EQ(viewPixel(0, 0).r, 0);

    // Started long before its first draw (held back before 4.6 s): that draw only ends it.
    circlesFragment late = drawnAt(0, 3.0);
    // A single draw is enough to end a group that has already outlived its time.
    EXPECT_FALSE(late.active);
    EXPECT_EQ(viewPixel(0, 0).r, 0);
}

TEST_F(Circles, RestoresMatrixAndState) {
    // An offset the effect has to give back; loading the identity at the end would lose it.
    glTranslatef(0, 0.5f, 0);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // Variant 1 at a nonzero age, so the nested turns of satellite and moon all have to be undone.
    drawnAt(1, 0.5);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(std::equal(before, before + 16, after));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}
