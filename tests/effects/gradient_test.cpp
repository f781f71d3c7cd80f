// Gradient shadows: the band's width over its two seconds, its end, its upright
// picture and its random centre, drawn in a real GL context with the clock pinned.
#include "effects/fx_common.h"
#include "effects/gradient.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/effect_fixture.h"

#include <cmath>

using namespace canopy_test;

namespace {

// Draws gradient bands over a white view and reads pixels back to check their edges, end and
// orientation. The two pictures are loaded once for the suite, while each test starts from a fresh
// white view with the opaque picture in the shared gradientTexture. Most tests go through drawnAt,
// which pins the clock, starts a band and draws it once at the age asked for.
class Gradient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Loading textures needs a current GL context, so the window comes first.
        glWindow();
        std::string dir = tempDir("gradient");
        writePng(dir + "/opaque.png", 16, 16, 4, whiteImage(16, false));
        writePng(dir + "/top.png", 16, 16, 4, whiteImage(16, true));
        opaque =
            new Texture((dir + "/opaque.png").c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
        topHalf =
            new Texture((dir + "/top.png").c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    }
    void SetUp() override {
        resetGlState();
        fillRect(-4, -3, 4, 3, 1, 1, 1);
        gradientTexture = opaque;
    }
    // A band centred at x = 0 started at clock 0 and drawn at `age`.
    static gradientFragment drawnAt(double age) {
        gradientFragment band;
        canopy::setManualClock(0.0);
        band.start();
        // Set after start, which picks a random centre and would overwrite it.
        band.centerX = 0;
        canopy::setManualClock(age);
        band.draw(0);
        return band;
    }
    // The limit lies between a covered pixel, about 128, and bare white, 255.
    static bool darkAt(float x, float y) { return viewPixel(x, y).r < 200; }

    static Texture* opaque;
    static Texture* topHalf;
};

Texture* Gradient::opaque = nullptr;
Texture* Gradient::topHalf = nullptr;

} // namespace

TEST_F(Gradient, HalfWidthGrowsFromOnePointFourToTwoPointEight) {
    struct Case {
        double age;
        float halfWidth;
    } cases[] = {{0.0, 1.4f}, {1.0, 2.1f}, {2.0, 2.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        // Without a fresh white ground the bands would stack, and the centre would end near 32
        // instead of 128.
        fillRect(-4, -3, 4, 3, 1, 1, 1);
        gradientFragment band = drawnAt(c.age);
        EXPECT_TRUE(band.active);
        for (float side : {-1.0f, 1.0f}) {
            // Probes 0.05 either side of the edge: at age 0, x = 1.35 must be dark and 1.45 white.
            EXPECT_TRUE(darkAt(side * (c.halfWidth - 0.05f), 0));
            EXPECT_FALSE(darkAt(side * (c.halfWidth + 0.05f), 0));
        }
    }
    // Black at half opacity over white.
    EXPECT_RGB_NEAR(viewPixel(0, 0), 128, 128, 128, 2);
}

TEST_F(Gradient, AtTwoSecondsFivePointSixWideThenGoneOnTheNextFrame) {
    gradientFragment band = drawnAt(2.0);
    EXPECT_TRUE(darkAt(-2.75f, 0));
    EXPECT_TRUE(darkAt(2.75f, 0));

    fillRect(-4, -3, 4, 3, 1, 1, 1);
    // The smallest float above 2, so the band must end as soon as its age passes two seconds.
    canopy::setManualClock(std::nextafter(2.0f, 3.0f));
    band.draw(0);
    EXPECT_FALSE(band.active);
    EXPECT_FALSE(darkAt(0, 0)) << "the ending frame draws nothing";
}

TEST_F(Gradient, PictureStandsUprightOverTheFullHeight) {
    gradientTexture = topHalf;
    drawnAt(0.5);
    EXPECT_TRUE(darkAt(0, 2.9f));
    EXPECT_TRUE(darkAt(0, 0.1f));
    EXPECT_FALSE(darkAt(0, -0.1f));
    EXPECT_FALSE(darkAt(0, -2.9f));
}

TEST_F(Gradient, CentresTakeOneDrawEachInStartOrder) {
    // Nothing else may draw a random number before the two starts, or the values no longer line
    // up.
    std::vector<int> values = peekRandoms(77, 2);
    canopy::setManualClock(3.25);
    gradientFragment bands[2];
    bands[0].start();
    bands[1].start();
    // Maps a fraction to the view's width: 0.25 gives -2.
    EXPECT_EQ(bands[0].centerX, 8 * fraction(values[0]) - 4);
    EXPECT_EQ(bands[1].centerX, 8 * fraction(values[1]) - 4);
    EXPECT_EQ(bands[0].startTime, 3.25f);

    // A restart moves the band and restarts its two seconds.
    canopy::setManualClock(4.0);
    bands[0].start();
    EXPECT_EQ(bands[0].startTime, 4.0f);
}

TEST_F(Gradient, LeavesTheIdentityAndTexturingOff) {
    // Starts from a shifted matrix, so the identity check cannot pass just because draw left it
    // alone.
    glTranslatef(0.5f, 0, 0);
    drawnAt(1.0);
    EXPECT_TRUE(modelViewIsIdentity());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}
