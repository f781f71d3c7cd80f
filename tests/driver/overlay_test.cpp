// The overlay: its readout (time, section, frame rate, bands, effects) as plain
// data, and its drawing on a real Mesa context: nothing changes outside its
// panel, every GL state comes back, a band lights on the frame it fires, and
// without a font it draws its bars after one line saying why.
#include "driver/live/overlay.h"

#include "driver/live/shell.h"
#include "driver/score/schedule.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/noise.h"
#include "graphics/font.h"
#include "support/effect_fixture.h"
#include "support/state_guard.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace canopy_test;

namespace {

constexpr canopy::Viewport kWholeWindow{0, 0, 800, 600};

float bands[512];

// The font of the fixture data: white glyph cells, every width 16/32 of a cell.
Font* fixtureFont() {
    static Font* font = nullptr;
    if (!font) {
        std::string root = makeFixtureData("overlay-font");
        font =
            new Font((root + "/data/font.png").c_str(), (root + "/data/fontMetrics.data").c_str());
    }
    return font;
}

class Overlay : public ::testing::Test {
  protected:
    void SetUp() override {
        resetGlState();
        std::fill(std::begin(bands), std::end(bands), 0.0f);
        spectrum = bands;
        demoFont = fixtureFont();
    }
    void TearDown() override {
        spectrum = nullptr;
        demoFont = nullptr;
    }
    StateGuard guard_;
};

// Every piece of fixed-function state the overlay (and the font it calls) may touch.
std::vector<double> glStateNow() {
    std::vector<double> s;
    auto floats = [&s](GLenum name, int n) {
        GLfloat v[16] = {};
        glGetFloatv(name, v);
        s.insert(s.end(), v, v + n);
    };
    auto ints = [&s](GLenum name, int n) {
        GLint v[4] = {};
        glGetIntegerv(name, v);
        s.insert(s.end(), v, v + n);
    };
    floats(GL_PROJECTION_MATRIX, 16);
    floats(GL_MODELVIEW_MATRIX, 16);
    floats(GL_CURRENT_COLOR, 4);
    floats(GL_COLOR_CLEAR_VALUE, 4);
    floats(GL_LINE_WIDTH, 1);
    ints(GL_MATRIX_MODE, 1);
    ints(GL_VIEWPORT, 4);
    ints(GL_SCISSOR_BOX, 4);
    ints(GL_BLEND_SRC, 1);
    ints(GL_BLEND_DST, 1);
    ints(GL_TEXTURE_BINDING_2D, 1);
    ints(GL_POLYGON_MODE, 2);
    ints(GL_PACK_ALIGNMENT, 1);
    ints(GL_UNPACK_ALIGNMENT, 1);
    ints(GL_MODELVIEW_STACK_DEPTH, 1);
    ints(GL_PROJECTION_STACK_DEPTH, 1);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    s.push_back(env);
    for (GLenum cap : {GL_BLEND, GL_TEXTURE_2D, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_LIGHTING, GL_FOG,
                       GL_CULL_FACE, GL_ALPHA_TEST, GL_LINE_SMOOTH})
        s.push_back(glIsEnabled(cap));
    return s;
}

// The font texture's minification filter, which the overlay changes for its text.
GLint fontMinFilter() {
    GLint bound = 0, filter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, demoFont->texture->id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return filter;
}

bool insidePanel(int x, int y) {
    canopy::OverlayRect p = canopy::overlayPanel();
    return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
}

// The pixel at the middle height of a rectangle, `fraction` of the way across.
Rgba pixelIn(const canopy::OverlayRect& r, float fraction) {
    return pixelAt(static_cast<int>(r.x + r.width * fraction),
                   static_cast<int>(r.y + r.height / 2));
}

} // namespace

TEST(OverlayReadout, TimeAndSection) {
    const std::map<float, std::string> times = {
        {0.0f, "00:00.00"},    {-1.0f, "00:00.00"},  {9.5f, "00:09.50"},     {93.45f, "01:33.45"},
        {59.999f, "01:00.00"}, {178.0f, "02:58.00"}, {163.004f, "02:43.00"},
    };
    for (const auto& [t, text] : times)
        EXPECT_EQ(canopy::formatDemoTime(t), text) << t;
    struct Case {
        float t;
        const char* section;
    } cases[] = {{0, "main sequence"}, {163.0f, "main sequence"}, {163.01f, "fade"},
                 {168.0f, "fade"},     {168.01f, "credits"},      {178.5f, "credits"}};
    for (const Case& c : cases)
        EXPECT_STREQ(canopy::sectionAt(c.t), c.section) << c.t;
}

TEST(OverlayReadout, FramesOfTheLastTwoSecondsAndTheirRate) {
    StateGuard guard;
    // 3 s at 50 fps, then one slow frame of 100 ms.
    double t = 100.0;
    for (int i = 0; i <= 150; ++i)
        canopy::noteFrameTime(t = 100.0 + i * 0.02);
    canopy::noteFrameTime(t += 0.1);
    canopy::OverlayReadout r = canopy::readOverlay(10);
    ASSERT_FALSE(r.frameMs.empty());
    EXPECT_NEAR(r.frameMs.back(), 100.0f, 1e-3);
    EXPECT_NEAR(r.frameMs.front(), 20.0f, 1e-3);
    EXPECT_LE(r.frameAge.front(), 2.0f + 0.02f) << "older frames are dropped";
    EXPECT_GE(r.frameAge.front(), 2.0f - 0.02f);
    EXPECT_EQ(r.frameAge.back(), 0.0f);
    // The rate over the frames kept: 2 s of 20 ms frames and the slow one.
    float total = 0;
    for (float ms : r.frameMs)
        total += ms;
    EXPECT_NEAR(r.framesPerSecond, r.frameMs.size() / (total / 1000), 0.01f);
    EXPECT_NEAR(r.framesPerSecond, 48.0f, 0.5f);
    EXPECT_FALSE(r.paused);
}

TEST(OverlayReadout, BandsFireAboveTheirLevelsAndEffectsByName) {
    StateGuard guard;
    float s[512] = {};
    s[67] = 0.1f; // at the level: does not fire
    s[72] = 0.3f;
    s[162] = 0.25f;
    spectrum = s;
    scoreAmbient.active = true;
    scoreCircles[1].active = true;
    scoreFlash.active = true;
    scoreNoise.active = true;
    canopy::OverlayReadout r = canopy::readOverlay(50);
    EXPECT_EQ(r.bands[0].band, 67);
    EXPECT_FALSE(r.bands[0].lit);
    EXPECT_TRUE(r.bands[1].lit);
    EXPECT_TRUE(r.bands[2].lit);
    EXPECT_FLOAT_EQ(r.bands[2].value, 0.25f);
    EXPECT_EQ(r.effects, "ambient discs-2 trees grain flash");
    // The discs wait for their time; the fade and the credits show as sections run.
    EXPECT_EQ(canopy::readOverlay(3).effects, "ambient trees grain flash");
    EXPECT_EQ(canopy::readOverlay(165).effects, "ambient discs-2 trees grain flash fade");
    creditsStarted = true;
    EXPECT_EQ(canopy::readOverlay(170).effects, "credits");
    spectrum = nullptr;
    EXPECT_FALSE(canopy::readOverlay(50).bands[1].lit) << "no spectrum reads as silence";
}

TEST_F(Overlay, LeavesThePictureOutsideItsPanelAndEveryGlStateAsTheyWere) {
    // A picture with something in every part: eight coloured stripes.
    for (int i = 0; i < 8; ++i)
        fillRect(-4.0f + i, -3, -3.0f + i, 3, (i & 1) ? 1.0f : 0.2f, (i & 2) ? 1.0f : 0.3f,
                 (i & 4) ? 1.0f : 0.4f);
    // Odd state a layer underneath might leave: it must survive.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    glLineWidth(3);
    glMatrixMode(GL_PROJECTION);
    auto before = readPixels();
    auto state = glStateNow();
    GLint fontFilter = fontMinFilter();

    for (int i = 0; i < 30; ++i)
        canopy::noteFrameTime(5.0 + i / 60.0);
    bands[67] = 0.4f;
    canopy::drawOverlay(canopy::readOverlay(12.5f), kWholeWindow);

    EXPECT_EQ(glStateNow(), state);
    EXPECT_EQ(fontMinFilter(), fontFilter) << "the font's own filtering is given back";
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
    auto after = readPixels();
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            size_t i = (static_cast<size_t>(y) * 800 + x) * 4;
            bool same = std::equal(&before[i], &before[i] + 3, &after[i]);
            (insidePanel(x, y) ? changedInside : changedOutside) += !same;
        }
    EXPECT_EQ(changedOutside, 0);
    canopy::OverlayRect p = canopy::overlayPanel();
    EXPECT_GT(changedInside, static_cast<int>(p.width * p.height) / 10) << "it drew its parts";
}

TEST_F(Overlay, LightsABandOnTheFrameItFires) {
    struct Case {
        float value;
        bool lit;
    } cases[] = {{0.3f, true}, {0.09f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        resetGlState();
        bands[67] = c.value;
        canopy::drawOverlay(canopy::readOverlay(20), kWholeWindow);
        canopy::OverlayRect bar = canopy::overlayBandBar(0);
        float filled = c.value / canopy::kOverlayFullScale;
        Rgba fill = pixelIn(bar, filled / 2);
        if (c.lit)
            EXPECT_RGB_NEAR(fill, 255, 217, 26, 2);
        else
            EXPECT_RGB_NEAR(fill, 115, 128, 153, 2);
        // Beyond the magnitude only the dark track; the threshold line is white.
        EXPECT_RGB_NEAR(pixelIn(bar, filled + 0.05f), 51, 51, 51, 2);
        float level = 0.1f / canopy::kOverlayFullScale;
        EXPECT_RGB_NEAR(pixelAt(static_cast<int>(bar.x + bar.width * level),
                                static_cast<int>(bar.y + bar.height + 1)),
                        255, 255, 255, 2);
    }
}

TEST_F(Overlay, WithoutTheFontDrawsItsBarsAndSaysWhyOnce) {
    demoFont = nullptr;
    bands[72] = 0.4f;
    ::testing::internal::CaptureStderr();
    canopy::drawOverlay(canopy::readOverlay(20), kWholeWindow);
    canopy::drawOverlay(canopy::readOverlay(20), kWholeWindow);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("data/font.png"), std::string::npos) << err;
    EXPECT_RGB_NEAR(pixelIn(canopy::overlayBandBar(1), 0.2f), 255, 217, 26, 2);
}
