// The overlay: its readout (time against the total, section, next mark, loop,
// speed, seed, frame rate, bands, effects) as plain data; its layout at the
// window's resolution, readable at 800 x 600, 1920 x 1080 and 320 x 240 (text at
// a whole multiple of the font's own cell, nothing overlapping, nothing outside
// the window); and its drawing on a real Mesa context at those sizes: nothing
// changes outside its panel, the text is the font's own pixels, every GL state
// comes back, a band lights on the frame it fires, and without a font it draws
// its bars after one line saying why.
#include "driver/live/overlay.h"

#include "driver/live/key_list.h"
#include "driver/live/live_state.h"
#include "driver/score/score_state.h"

#include "driver/live/shell.h"
#include "driver/score/schedule.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "graphics/font.h"
#include "support/effect_fixture.h"
#include "support/framebuffer_target.h"
#include "support/gl_context.h"
#include "support/png_io.h"
#include "support/state_guard.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace canopy_test;

namespace {

constexpr canopy::PictureBox kWholeWindow{0, 0, 800, 600};

float bands[512];

// The stand-in data's font, which the build generates: the glyphs a viewer sees.
Font* standInFont() {
    static Font* font = nullptr;
    if (!font) {
        const char* bin = std::getenv("CANOPY_BIN_DIR");
        std::string data = std::string(bin ? bin : "bin") + "/data/";
        font = new Font((data + "font.png").c_str(), (data + "fontMetrics.data").c_str());
    }
    return font;
}

class Overlay : public ::testing::Test {
  protected:
    void SetUp() override {
        resetGlState();
        std::fill(std::begin(bands), std::end(bands), 0.0f);
        spectrum = bands;
        demoFont = standInFont();
    }
    void TearDown() override {
        spectrum = nullptr;
        demoFont = nullptr;
    }
    StateGuard guard_;
};

// The font texture's minification filter, which the overlay changes for its text.
GLint fontMinFilter() {
    GLint bound = 0, filter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, demoFont->texture->id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return filter;
}

// The layout's font metrics of the loaded font.
canopy::OverlayFont metricsOf(const Font& font) {
    return {font.texture->width / 16, font.widths};
}

// A readout with every part in use: a frame graph, a lit band, the effects.
canopy::OverlayReadout fullReadout(float t) {
    for (int i = 0; i < 120; ++i)
        canopy::noteFrameTime(5.0 + i / 60.0 + (i % 40 == 0 ? 0.03 : 0.0));
    bands[67] = 0.4f;
    bands[72] = 0.05f;
    bands[162] = 0.12f;
    scoreAmbient.active = true;
    scoreAmbient.morphing = true;
    scoreCircles[0].active = scoreCircles[1].active = true;
    scoreNoise.active = true;
    scoreFlash.active = true;
    canopy::scoreState.start.seed = 1234567;
    return canopy::readOverlay(t);
}

// Window pixel (x, y from the top) of a frame read back bottom row first.
Rgba windowPixel(const std::vector<std::uint8_t>& rgba, int width, int height, int x, int y) {
    const std::uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Rows bottom first, as the GL reads them, turned top first for a PNG.
std::vector<std::uint8_t> topFirst(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<std::uint8_t> top(rgba.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgba[static_cast<size_t>(height - 1 - y) * row], row,
                    &top[static_cast<size_t>(y) * row]);
    return top;
}

bool inside(const canopy::OverlayRect& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

bool overlap(const canopy::OverlayRect& a, const canopy::OverlayRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The pixel at the middle height of a rectangle, `fraction` of the way across,
// in the 800 x 600 test window.
Rgba pixelIn(const canopy::OverlayRect& r, float fraction) {
    return pixelAt(static_cast<int>(r.x + r.width * fraction),
                   599 - static_cast<int>(r.y + r.height / 2));
}

// The first run of text that starts with `start` (in that ink, when given).
const canopy::OverlayText* findText(const canopy::OverlayLayout& l, const std::string& start,
                                    const canopy::OverlayInk* ink = nullptr) {
    for (const canopy::OverlayText& t : l.texts)
        if (t.text.rfind(start, 0) == 0 && (!ink || t.ink == *ink))
            return &t;
    return nullptr;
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
        const char* next;
    } cases[] = {{0, "main sequence", "discs in 4.6 s"},
                 {4.6f, "main sequence", "discs in 0.0 s"},
                 {10, "main sequence", "fade in 153.0 s"},
                 {150.7f, "main sequence", "fade in 12.3 s"},
                 {163.0f, "main sequence", "fade in 0.0 s"},
                 {163.01f, "fade", "credits in 5.0 s"},
                 {168.0f, "fade", "credits in 0.0 s"},
                 {168.01f, "credits", "end in 10.0 s"},
                 {178.5f, "credits", ""}};
    for (const Case& c : cases) {
        EXPECT_STREQ(canopy::sectionAt(c.t), c.section) << c.t;
        EXPECT_EQ(canopy::nextMarkAt(c.t), c.next) << c.t;
    }
    // Band k is centred on k * 44100 / 1024 Hz.
    const std::map<int, std::string> bandsHz = {
        {67, "2.9 kHz"}, {72, "3.1 kHz"}, {162, "7.0 kHz"}, {10, "431 Hz"}, {0, "0 Hz"}};
    for (const auto& [band, text] : bandsHz)
        EXPECT_EQ(canopy::bandFrequencyText(band), text) << band;
}

TEST(OverlayReadout, TotalLoopSpeedMuteSeedAndSound) {
    StateGuard guard;
    canopy::scoreState.start.seed = 4294967295u;
    canopy::OverlayReadout plain = canopy::readOverlay(83.45f);
    EXPECT_EQ(plain.time + " / " + plain.total, "01:23.45 / 02:58");
    EXPECT_EQ(plain.loop, "");
    EXPECT_EQ(plain.speed, 1.0);
    EXPECT_FALSE(plain.muted);
    EXPECT_EQ(plain.seed, 4294967295u);
    EXPECT_EQ(plain.sound, "silent") << "no music started";
    EXPECT_EQ(plain.nextMark, "fade in 79.6 s");

    canopy::TransportState& transport = canopy::live.transport;
    transport.looping = true;
    transport.loopFrom = 60;
    transport.loopTo = 85.75;
    transport.speed = 0.5;
    transport.muted = true;
    canopy::OverlayReadout looped = canopy::readOverlay(83.45f);
    EXPECT_EQ(looped.loop, "loop 01:00.00-01:25.75");
    EXPECT_EQ(looped.nextMark, "loop back in 2.3 s") << "the loop turns before the fade";
    EXPECT_EQ(looped.speed, 0.5);
    EXPECT_TRUE(looped.muted);
    transport.loopTo = 170;
    EXPECT_EQ(canopy::readOverlay(160).nextMark, "fade in 3.0 s") << "the fade comes first";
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

TEST(OverlayReadout, BandsFireAboveTheirLevelsAndEffectsByTheirNames) {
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
    EXPECT_NEAR(r.bands[0].frequency, 2885.45f, 0.01f);
    EXPECT_FALSE(r.bands[0].lit);
    EXPECT_TRUE(r.bands[1].lit);
    EXPECT_TRUE(r.bands[2].lit);
    EXPECT_FLOAT_EQ(r.bands[2].value, 0.25f);
    using Names = std::vector<std::string>;
    EXPECT_EQ(r.effects, (Names{"beams and sprites", "disc 2", "trees", "grain", "flash"}));
    // The discs wait for their time; the fade and the credits show as sections run.
    EXPECT_EQ(canopy::readOverlay(3).effects,
              (Names{"beams and sprites", "trees", "grain", "flash"}));
    scoreAmbient.morphing = true;
    scoreGradients[0].active = true;
    EXPECT_EQ(canopy::readOverlay(165).effects,
              (Names{"beams and sprites (gliding)", "disc 2", "shadow 1", "trees", "grain", "flash",
                     "fade to white"}));
    creditsStarted = true;
    EXPECT_EQ(canopy::readOverlay(170).effects, (Names{"credits"}));
    spectrum = nullptr;
    EXPECT_FALSE(canopy::readOverlay(50).bands[1].lit) << "no spectrum reads as silence";
}

// The layout in windows of three sizes, with the stand-in font's metrics (32 pixel
// cells) and with a font of 16 pixel cells: the text is never smaller than the
// font's cell, nothing overlaps, everything lies inside the window and the
// panel, and what a small window cannot hold is left out, never the key help.
TEST(OverlayLayout, ReadableInWindowsOfEverySize) {
    StateGuard guard;
    std::fill(std::begin(bands), std::end(bands), 0.0f);
    spectrum = bands;
    canopy::live.transport.speed = 0.25;
    canopy::OverlayReadout r = fullReadout(150.7f);
    spectrum = nullptr;
    int standIn[256];
    {
        const char* bin = std::getenv("CANOPY_BIN_DIR");
        std::ifstream in(std::string(bin ? bin : "bin") + "/data/fontMetrics.data");
        ASSERT_EQ(canopy::readFontWidths(in, standIn), 256);
    }
    int small[256];
    for (int i = 0; i < 256; ++i)
        small[i] = standIn[i];
    struct Case {
        int width, height, cell;
        const int* widths;
        int scale;
        bool whole; // everything shown (a small window shows what fits)
    } cases[] = {
        {800, 600, 32, standIn, 1, true},   {1920, 1080, 32, standIn, 1, true},
        {320, 240, 32, standIn, 1, false},  {800, 600, 16, small, 1, true},
        {1920, 1080, 16, small, 2, true},   {320, 240, 16, small, 1, false},
        {3840, 2160, 32, standIn, 2, true}, {1000, 500, 32, standIn, 1, true},
    };
    for (bool keyList : {false, true}) {
        r.keyList = keyList;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " cell " +
                         std::to_string(c.cell) + (keyList ? " key list" : ""));
            canopy::OverlayFont font{c.cell, c.widths};
            canopy::OverlayLayout l = canopy::layOutOverlay(r, font, c.width, c.height);
            EXPECT_EQ(l.scale, c.scale);
            EXPECT_EQ(l.glyphHeight, static_cast<float>(c.cell * c.scale))
                << "a whole multiple of the font's own cell";
            EXPECT_GE(l.glyphHeight, static_cast<float>(c.cell));
            const canopy::OverlayRect window{0, 0, static_cast<float>(c.width),
                                             static_cast<float>(c.height)};
            const canopy::OverlayRect& p = l.panel;
            EXPECT_TRUE(inside(window, p.x, p.y) && p.x + p.width <= c.width &&
                        p.y + p.height <= c.height);

            std::vector<canopy::OverlayRect> boxes;
            for (const canopy::OverlayText& t : l.texts) {
                canopy::OverlayRect box{t.x, t.y, canopy::overlayTextWidth(t.text, font, l.scale),
                                        l.glyphHeight};
                EXPECT_EQ(t.x, std::round(t.x)) << t.text << ": whole pixels";
                EXPECT_GE(box.x, p.x) << t.text;
                EXPECT_GE(box.y, p.y) << t.text;
                EXPECT_LE(box.x + box.width, p.x + p.width) << t.text;
                EXPECT_LE(box.y + box.height, p.y + p.height) << t.text;
                boxes.push_back(box);
            }
            for (const canopy::OverlayBar& b : l.bars) {
                boxes.push_back(b.track);
                EXPECT_GE(b.track.width, l.glyphHeight) << "a bar one can read";
                EXPECT_LE(b.track.x + b.track.width, p.x + p.width);
            }
            if (l.graph.shown) {
                boxes.push_back(l.graph.box);
                EXPECT_LE(l.graph.box.y + l.graph.box.height, p.y + p.height);
            }
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(overlap(boxes[i], boxes[j]))
                        << i << " and " << j << (i < l.texts.size() ? l.texts[i].text : "bar")
                        << " / " << (j < l.texts.size() ? l.texts[j].text : "bar or graph");

            ASSERT_NE(findText(l, "02:30.70 / 02:58"), nullptr) << "the time, against the total";
            EXPECT_NE(findText(l, keyList ? "?" : "? all keys"), nullptr) << "the key help stays";
            // The key list needs 16 rows: a window 500 high shows what fits.
            const bool whole = c.whole && (!keyList || c.height >= 600);
            if (!whole) {
                // What is left out is counted, and the next mark stays with the time.
                EXPECT_TRUE(l.rowsLeftOut > 0 || c.cell == 16 || c.whole) << l.rowsLeftOut;
                if (!keyList) {
                    EXPECT_NE(findText(l, "fade in 12.3 s"), nullptr);
                }
                continue;
            }
            EXPECT_EQ(l.rowsLeftOut, 0);
            if (keyList) {
                for (const canopy::KeyBinding& k : canopy::keyBindings())
                    EXPECT_NE(findText(l, k.keys), nullptr) << k.keys;
                EXPECT_EQ(findText(l, "band 67"), nullptr) << "the list takes the body's place";
                continue;
            }
            for (const char* text :
                 {"fade in 12.3 s", "speed 0.25x", "seed 1234567", "sound silent",
                  "band 67 \xB7 2.9 kHz", "band 72 \xB7 3.1 kHz", "band 162 \xB7 7.0 kHz", "0.400",
                  "level 0.10", "level 0.08", "level 0.22", "60 fps", "30 fps", "effects",
                  "beams and sprites (gliding),", "disc 1,", "grain,", "flash"})
                EXPECT_NE(findText(l, text), nullptr) << text;
            ASSERT_EQ(l.bars.size(), 3u);
            ASSERT_TRUE(l.graph.shown);
            // Each guide's label is centred on its line.
            const canopy::OverlayInk dim = canopy::OverlayInk::Dim;
            const canopy::OverlayText* g60 = findText(l, "60 fps", &dim);
            const canopy::OverlayText* g30 = findText(l, "30 fps", &dim);
            ASSERT_TRUE(g60 && g30);
            EXPECT_NEAR(g60->y + l.glyphHeight / 2, l.graph.guide60Y, 1.0f);
            EXPECT_NEAR(g30->y + l.glyphHeight / 2, l.graph.guide30Y, 1.0f);
            EXPECT_LT(l.graph.guide30Y, l.graph.guide60Y) << "longer frames higher";
            // A threshold line falls where its level is on the bar.
            const canopy::OverlayBar& b = l.bars[0];
            EXPECT_NEAR(b.levelX, b.track.x + b.track.width * 0.1f / canopy::kOverlayFullScale,
                        1.0f);
            EXPECT_FLOAT_EQ(b.fill, 0.4f / canopy::kOverlayFullScale);
            EXPECT_TRUE(b.lit);
        }
    }
}

TEST(OverlayLayout, ASmallWindowLeavesOutTheGraphFirstThenTheBandsFromTheLast) {
    StateGuard guard;
    canopy::OverlayReadout r = fullReadout(20);
    int widths[256];
    std::fill(std::begin(widths), std::end(widths), 14);
    canopy::OverlayFont font{32, widths};
    canopy::OverlayLayout tall = canopy::layOutOverlay(r, font, 800, 1000);
    ASSERT_EQ(tall.rowsLeftOut, 0);
    canopy::OverlayLayout shorter = canopy::layOutOverlay(r, font, 800, 340);
    EXPECT_FALSE(shorter.graph.shown);
    EXPECT_EQ(shorter.bars.size(), 3u);
    EXPECT_NE(findText(shorter, "fade in"), nullptr);
    canopy::OverlayLayout tiny = canopy::layOutOverlay(r, font, 800, 200);
    ASSERT_LE(tiny.bars.size(), 2u);
    for (const canopy::OverlayBar& b : tiny.bars)
        EXPECT_LT(b.band, static_cast<int>(tiny.bars.size())) << "band 67 stays longest";
    EXPECT_NE(findText(tiny, "? all keys"), nullptr);
    EXPECT_LE(tiny.panel.y + tiny.panel.height, 200.0f);
}

// Drawn for real at three window sizes over a picture: nothing outside the panel
// changes, and each run of text is the font's own pixels at its scale, glyph for
// glyph (checked over black, where the ground adds nothing). The frames are saved
// as PNGs to look at.
TEST_F(Overlay, DrawnAtTheWindowsResolutionWithTheFontsOwnPixels) {
    demoFont = standInFont();
    ASSERT_TRUE(demoFont->texture && demoFont->texture->width >= 16) << "the stand-in font";
    int fontW = 0, fontH = 0;
    std::vector<std::uint8_t> fontRgba;
    const char* bin = std::getenv("CANOPY_BIN_DIR");
    ASSERT_TRUE(
        readPngRgba(std::string(bin ? bin : "bin") + "/data/font.png", fontW, fontH, fontRgba));
    const canopy::OverlayFont metrics = metricsOf(*demoFont);
    const std::string shots = tempDir("overlay-windows");
    struct Size {
        int width, height;
    } sizes[] = {{800, 600}, {1920, 1080}, {320, 240}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        resetGlState();
        canopy_test::FramebufferTarget target(size.width, size.height);
        canopy::OverlayReadout r = fullReadout(150.7f);
        canopy::OverlayLayout l = canopy::layOutOverlay(r, metrics, size.width, size.height);

        // Over black: every glyph pixel is the font's alpha in the ink's colour
        // over the rows' dark ground.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        canopy::drawOverlay(r, target.box());
        std::vector<std::uint8_t> dark = target.read();
        int checked = 0;
        for (const canopy::OverlayText& t : l.texts) {
            if (t.ink != canopy::OverlayInk::Text)
                continue;
            float x = t.x;
            for (char c : t.text) {
                unsigned char code = static_cast<unsigned char>(c);
                int glyphWidth = demoFont->widths[code] * metrics.cell / 32 * l.scale;
                int cellX = static_cast<int>(demoFont->texCoords[code][0] * fontW + 0.5f);
                int cellY = static_cast<int>(demoFont->texCoords[code][1] * fontH + 0.5f);
                for (int j = 0; j < static_cast<int>(l.glyphHeight); ++j)
                    for (int i = 0; i < glyphWidth; ++i) {
                        int a = fontRgba[(static_cast<size_t>(cellY + j / l.scale) * fontW + cellX +
                                          i / l.scale) *
                                             4 +
                                         3];
                        Rgba px = windowPixel(dark, size.width, size.height,
                                              static_cast<int>(x) + i, static_cast<int>(t.y) + j);
                        const int ground = 15; // the ground's red and green, 0.06 of 255
                        const int expected = ground + (255 - ground) * a / 255;
                        if (std::abs(px.r - expected) > 2 || std::abs(px.g - expected) > 2) {
                            ADD_FAILURE()
                                << "'" << c << "' of " << t.text << " at " << i << "," << j << ": "
                                << px.r << " for alpha " << a << ", not " << expected;
                            goto nextText;
                        }
                        ++checked;
                    }
                x += static_cast<float>(glyphWidth);
            }
        nextText:;
        }
        EXPECT_GT(checked, 5000) << "the text was checked";
        EXPECT_TRUE(writePng(shots + "/overlay-" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + "-black.png",
                             size.width, size.height, 4, topFirst(dark, size.width, size.height)));

        // Over a striped picture: outside the panel nothing changes.
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 8, 0, 6, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        for (int i = 0; i < 8; ++i) {
            glColor3f((i & 1) ? 0.9f : 0.2f, (i & 2) ? 0.9f : 0.3f, (i & 4) ? 0.9f : 0.4f);
            glRectf(static_cast<float>(i), 0, static_cast<float>(i + 1), 6);
        }
        glColor3f(1, 1, 1);
        std::vector<std::uint8_t> before = target.read();
        canopy::drawOverlay(r, target.box());
        std::vector<std::uint8_t> after = target.read();
        int changedInside = 0, changedOutside = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                size_t i = (static_cast<size_t>(size.height - 1 - y) * size.width + x) * 4;
                bool same = std::equal(&before[i], &before[i] + 3, &after[i]);
                (inside(l.panel, static_cast<float>(x), static_cast<float>(y)) ? changedInside
                                                                               : changedOutside) +=
                    !same;
            }
        EXPECT_EQ(changedOutside, 0);
        EXPECT_GT(changedInside, static_cast<int>(l.panel.width * l.panel.height) / 2);
        EXPECT_TRUE(writePng(shots + "/overlay-" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + ".png",
                             size.width, size.height, 4, topFirst(after, size.width, size.height)));
    }
    std::printf("overlay frames in %s\n", shots.c_str());
}
TEST_F(Overlay, GivesBackEveryGlStateItTouches) {
    // Odd state a layer underneath might leave: it must survive.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    glLineWidth(3);
    glMatrixMode(GL_PROJECTION);
    auto state = canopy_test::fixedFunctionState();
    GLint fontFilter = fontMinFilter();
    GLint bound = 0, magFilter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, demoFont->texture->id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));

    canopy::drawOverlay(fullReadout(12.5f), kWholeWindow);

    EXPECT_EQ(canopy_test::fixedFunctionState(), state);
    EXPECT_EQ(fontMinFilter(), fontFilter) << "the font's own filtering is given back";
    GLint magAfter = 0;
    glBindTexture(GL_TEXTURE_2D, demoFont->texture->id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magAfter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    EXPECT_EQ(magAfter, magFilter);
    glMatrixMode(GL_MODELVIEW);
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
        canopy::OverlayReadout r = canopy::readOverlay(20);
        canopy::drawOverlay(r, kWholeWindow);
        canopy::OverlayLayout l = canopy::layOutOverlay(r, metricsOf(*demoFont), 800, 600);
        ASSERT_EQ(l.bars.size(), 3u);
        const canopy::OverlayRect& bar = l.bars[0].track;
        float filled = c.value / canopy::kOverlayFullScale;
        Rgba fill = pixelIn(bar, filled / 2);
        if (c.lit)
            EXPECT_RGB_NEAR(fill, 255, 217, 26, 2);
        else
            EXPECT_RGB_NEAR(fill, 115, 128, 153, 2);
        // Beyond the magnitude only the dark track; the threshold line is white.
        EXPECT_RGB_NEAR(pixelIn(bar, filled + 0.05f), 51, 51, 51, 2);
        EXPECT_RGB_NEAR(pixelAt(static_cast<int>(l.bars[0].levelX),
                                599 - static_cast<int>(bar.y + bar.height / 2)),
                        255, 255, 255, 2);
    }
}

TEST_F(Overlay, WithoutTheFontDrawsItsBarsAndSaysWhyOnce) {
    demoFont = nullptr;
    bands[72] = 0.4f;
    ::testing::internal::CaptureStderr();
    canopy::OverlayReadout r = canopy::readOverlay(20);
    canopy::drawOverlay(r, kWholeWindow);
    canopy::drawOverlay(r, kWholeWindow);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("data/font.png"), std::string::npos) << err;
    canopy::OverlayLayout l = canopy::layOutOverlay(r, canopy::OverlayFont{}, 800, 600);
    EXPECT_TRUE(l.texts.empty());
    ASSERT_EQ(l.bars.size(), 3u);
    EXPECT_RGB_NEAR(pixelIn(l.bars[1].track, 0.2f), 255, 217, 26, 2);
}
