// The flash: the partial inversion it draws, its 0.6 s life and restart, and the
// state it leaves behind, in a real GL context with the clock pinned.
#include "effects/flash.h"
#include "platform/clock.h"
#include "support/effect_fixture.h"

#include <cmath>

using namespace canopy_test;

TEST(Flash, EachChannelBecomesOneMinusSevenTenthsOfIt) {
    resetGlState();
    // Three stripes: white, mid grey and the black of the clear.
    fillRect(-4, -3, -2, 3, 1, 1, 1);
    fillRect(-2, -3, 0, 3, 0.5f, 0.5f, 0.5f);
    canopy::setManualClock(5.0);
    blendFragment flash;
    flash.start();
    flash.draw(0.016f);

    struct Case {
        float x;
        float before;
    } cases[] = {{-3, 1.0f}, {-1, 128 / 255.0f}, {2, 0.0f}};
    for (const Case& c : cases) {
        float expected = 255 * (1 - 0.7f * c.before);
        SCOPED_TRACE(c.before);
        EXPECT_RGB_NEAR(viewPixel(c.x, 0), expected, expected, expected, 2);
    }
    // White turns 0.3 grey; black turns white.
    EXPECT_NEAR(viewPixel(-3, 0).r, 77, 2);
    EXPECT_EQ(viewPixel(2, 0).g, 255);
}

TEST(Flash, DrawnUpToSixTenthsOfASecondThenEndsWithoutDrawing) {
    resetGlState();
    blendFragment flash;
    canopy::setManualClock(0.0);
    flash.start();
    EXPECT_TRUE(flash.active);
    EXPECT_EQ(flash.startTime, 0.0f);

    canopy::setManualClock(0.6);
    flash.draw(0);
    EXPECT_TRUE(flash.active);
    EXPECT_EQ(viewPixel(0, 0).r, 255) << "at an age of exactly 0.6 s the flash is still drawn";

    resetGlState();
    canopy::setManualClock(std::nextafter(0.6f, 1.0f));
    flash.draw(0);
    EXPECT_FALSE(flash.active);
    EXPECT_EQ(viewPixel(0, 0).r, 0) << "the ending frame draws nothing";
}

TEST(Flash, RestartMovesTheStartSoItStaysOn) {
    resetGlState();
    blendFragment flash;
    canopy::setManualClock(10.0);
    flash.start();
    canopy::setManualClock(10.5);
    flash.start();
    canopy::setManualClock(11.0);
    flash.draw(0);
    EXPECT_TRUE(flash.active);
    EXPECT_EQ(viewPixel(0, 0).r, 255);
}

TEST(Flash, LeavesTheIdentityAndRestoresEveryOtherState) {
    resetGlState();
    glTranslatef(1, 2, 0);
    canopy::setManualClock(1.0);
    blendFragment flash;
    flash.start();
    flash.draw(0);
    EXPECT_TRUE(modelViewIsIdentity());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    EXPECT_EQ(src, GL_ONE);
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[3], 1.0f);
}

// Under the photosensitivity guard: no inversion (white stays bright, black only
// greys), the veil fades to nothing by 0.25 s, and starts closer than 0.5 s apart
// are not shown.
TEST(Flash, TheGuardBrightensSoftlyFadesFastAndLimitsTheRate) {
    resetGlState();
    fillRect(-4, -3, 0, 3, 1, 1, 1);
    blendFragment flash;
    flash.safe = true;
    canopy::setManualClock(20.0);
    flash.start();
    flash.draw(0);
    EXPECT_EQ(viewPixel(-2, 0).r, 255) << "white is not inverted";
    int black = viewPixel(2, 0).r;
    EXPECT_GT(black, 40) << "the accent still shows";
    EXPECT_LT(black, 64) << "a soft veil, not a flash to white";

    resetGlState();
    canopy::setManualClock(20.125);
    flash.draw(0);
    EXPECT_NEAR(viewPixel(2, 0).r, black / 2, 2) << "half-way through it has faded by half";

    resetGlState();
    canopy::setManualClock(20.3);
    flash.draw(0);
    EXPECT_FALSE(flash.active);
    EXPECT_EQ(viewPixel(2, 0).r, 0);

    // 0.4 s after the first start: refused; at 0.5 s: shown again.
    canopy::setManualClock(20.4);
    flash.start();
    EXPECT_FALSE(flash.active);
    EXPECT_EQ(flash.startTime, 20.0f);
    canopy::setManualClock(20.5);
    flash.start();
    EXPECT_TRUE(flash.active);
    EXPECT_EQ(flash.startTime, 20.5f);
}
