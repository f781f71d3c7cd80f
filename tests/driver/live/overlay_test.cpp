// The overlay: its readout (time against the total, section, next mark, loop,
// speed, seed, frame rate, bands, effects) as plain data; its layout at the
// window's resolution, readable at 800 x 600, 1920 x 1080 and 320 x 240 (text at
// the window's size, nothing overlapping, nothing outside the window, whole
// rows and phrases only); and its drawing on a real Mesa context at those
// sizes: within a third of an 800 x 600 window with all its rows, nothing
// changes outside its panel, the text is the face's own glyphs pixel for
// pixel, every GL state comes back, a band lights on the frame it fires, and
// without the face it draws its bars after one line saying why.
#include "driver/live/overlay.h"

#include "driver/live/key_list.h"
#include "driver/live/live_state.h"
#include "driver/score/score_state.h"

#include "driver/live/shell.h"
#include "driver/live/window_painter.h"
#include "driver/score/schedule.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "graphics/font.h"
#include "graphics/text_face.h"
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

// A face-like font for the layout alone: every glyph `advance` pixels wide.
canopy::OverlayFont evenFont(int size, int advance) {
    canopy::OverlayFont font{size, size * 6 / 5, {}};
    font.advances.fill(advance);
    return font;
}

// The help line's phrases, as the layout keeps or leaves them out whole.
std::vector<std::string> helpPhrases() {
    std::vector<std::string> phrases;
    const std::string line = canopy::keyHelpLine();
    for (size_t at = 0; at < line.size();) {
        size_t end = line.find("  ", at);
        if (end == std::string::npos)
            end = line.size();
        phrases.push_back(line.substr(at, end - at));
        at = end + 2;
    }
    return phrases;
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

// The layout in windows of every size, with a font at the size each window
// gets: nothing overlaps, everything lies inside the window and the panel,
// and what a small window cannot hold is left out, never the key help.
TEST(OverlayLayout, ReadableInWindowsOfEverySize) {
    StateGuard guard;
    std::fill(std::begin(bands), std::end(bands), 0.0f);
    spectrum = bands;
    canopy::live.transport.speed = 0.25;
    canopy::OverlayReadout r = fullReadout(150.7f);
    spectrum = nullptr;
    struct Case {
        int width, height, size;
        int whole; // 1: everything shown; 0: a small window shows what fits; -1: either
    } cases[] = {
        {800, 600, 14, 1},   {1920, 1080, 25, 1}, {320, 240, 10, -1},
        {3840, 2160, 50, 1}, {1000, 500, 12, 1},  {160, 120, 10, 0},
    };
    for (bool keyList : {false, true}) {
        r.keyList = keyList;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                         (keyList ? " key list" : ""));
            EXPECT_EQ(canopy::overlayTextSize(c.width, c.height), c.size);
            const canopy::OverlayFont font = evenFont(c.size, c.size * 3 / 5);
            canopy::OverlayLayout l = canopy::layOutOverlay(r, font, c.width, c.height);
            EXPECT_EQ(l.textSize, static_cast<float>(c.size));
            EXPECT_EQ(l.glyphHeight, static_cast<float>(font.lineHeight));
            const canopy::OverlayRect window{0, 0, static_cast<float>(c.width),
                                             static_cast<float>(c.height)};
            const canopy::OverlayRect& p = l.panel;
            EXPECT_TRUE(inside(window, p.x, p.y) && p.x + p.width <= c.width &&
                        p.y + p.height <= c.height);

            std::vector<canopy::OverlayRect> boxes;
            for (const canopy::OverlayText& t : l.texts) {
                canopy::OverlayRect box{t.x, t.y, canopy::overlayTextWidth(t.text, font),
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
                EXPECT_GE(b.track.width, l.textSize) << "a bar one can read";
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
            if (c.whole < 0)
                continue;
            if (c.whole == 0) {
                // What is left out is counted, and the next mark stays with the time.
                EXPECT_GT(l.rowsLeftOut, 0);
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
    const canopy::OverlayFont font = evenFont(32, 14);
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

// A window too small for everything keeps whole rows: each key it lists comes
// with all it does (the rows it wraps onto too), the help line holds whole
// phrases, and a phrase wider than the panel goes on to its end on the rows
// after it or is left out with them.
TEST(OverlayLayout, ASmallWindowKeepsWholeRowsNeverHalfAPhrase) {
    StateGuard guard;
    canopy::OverlayReadout r = fullReadout(20);
    r.status = "reloaded data/a-file-with-a-rather-long-name-indeed.png 3 s ago";
    const std::vector<std::string> phrases = helpPhrases();
    struct Case {
        int width, height;
        int size, advance; // the font
    } cases[] = {{320, 240, 10, 6},
                 {320, 240, 10, 9},
                 {200, 150, 10, 6},
                 {480, 360, 20, 12},
                 {800, 300, 32, 19}};
    for (const Case& c : cases)
        for (bool keyList : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " advance " +
                         std::to_string(c.advance) + (keyList ? " key list" : ""));
            r.keyList = keyList;
            const canopy::OverlayFont font = evenFont(c.size, c.advance);
            const canopy::OverlayLayout l = canopy::layOutOverlay(r, font, c.width, c.height);
            ASSERT_FALSE(l.texts.empty());
            if (keyList) {
                // Each key shown, then the lines of what it does, in order.
                int shown = 0;
                for (const canopy::KeyBinding& k : canopy::keyBindings()) {
                    const canopy::OverlayInk notice = canopy::OverlayInk::Notice;
                    const canopy::OverlayText* key = findText(l, k.keys, &notice);
                    if (!key || key->text != k.keys)
                        continue;
                    ++shown;
                    std::string does;
                    bool after = false;
                    for (const canopy::OverlayText& t : l.texts) {
                        if (&t == key) {
                            after = true;
                            continue;
                        }
                        if (!after)
                            continue;
                        if (t.ink == canopy::OverlayInk::Notice)
                            break;
                        does += (does.empty() ? "" : " ") + t.text;
                    }
                    EXPECT_EQ(does, k.does) << k.keys;
                }
                EXPECT_GT(shown, 0);
                continue;
            }
            // The help row: whole phrases, the first always.
            int help = 0;
            for (const canopy::OverlayText& t : l.texts)
                if (t.ink == canopy::OverlayInk::Dim &&
                    std::find(phrases.begin(), phrases.end(), t.text) != phrases.end())
                    ++help;
            EXPECT_GE(help, 1);
            EXPECT_NE(findText(l, phrases[0]), nullptr);
            for (const canopy::OverlayText& t : l.texts)
                for (const std::string& phrase : phrases)
                    if (t.text != phrase && phrase.rfind(t.text, 0) == 0 &&
                        t.ink == canopy::OverlayInk::Dim)
                        ADD_FAILURE() << "half of \"" << phrase << "\": \"" << t.text << "\"";
            // The long status line: every word of it, or none.
            std::string status;
            for (const canopy::OverlayText& t : l.texts)
                if (t.ink == canopy::OverlayInk::Notice && t.text.find("speed") != 0)
                    status += (status.empty() ? "" : " ") + t.text;
            if (!status.empty()) {
                EXPECT_EQ(status, r.status);
            }
        }
}

// Drawn for real at three window sizes over a picture: nothing outside the panel
// changes, and each run of text is the face's own glyphs at the window's size,
// pixel for pixel (checked over black, where the ground adds nothing). The
// frames are saved as PNGs to look at.
TEST_F(Overlay, DrawnAtTheWindowsResolutionWithTheFacesOwnGlyphs) {
    ASSERT_TRUE(canopy::fontUsable()) << "the text face (fonts-dejavu-core)";
    const std::string shots = tempDir("overlay-windows");
    struct Size {
        int width, height;
    } sizes[] = {{800, 600}, {1920, 1080}, {320, 240}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        resetGlState();
        canopy_test::FramebufferTarget target(size.width, size.height);
        canopy::OverlayReadout r = fullReadout(150.7f);
        const canopy::OverlayFont font = canopy::overlayFont(size.width, size.height);
        ASSERT_EQ(font.size, canopy::overlayTextSize(size.width, size.height));
        const canopy::TextFace* face = canopy::textFace(font.size);
        ASSERT_NE(face, nullptr);
        canopy::OverlayLayout l = canopy::layOutOverlay(r, font, size.width, size.height);

        // Over black: every pixel of the text is the face's coverage in the
        // ink's colour over the rows' dark ground, glyphs over each other in turn.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        canopy::drawOverlay(r, target.box());
        std::vector<std::uint8_t> dark = target.read();
        const float ground = 0.06f * 255; // the ground's red and green
        int checked = 0, inked = 0;
        for (const canopy::OverlayText& t : l.texts) {
            if (t.ink != canopy::OverlayInk::Text)
                continue;
            const int boxWidth = face->width(t.text) + 2 * face->pixels();
            const int boxHeight = face->lineHeight() + face->pixels();
            const int originX = static_cast<int>(t.x) - face->pixels();
            std::vector<float> expected(static_cast<size_t>(boxWidth) * boxHeight, ground);
            int pen = face->pixels();
            for (char c : t.text) {
                const canopy::TextFace::Glyph& g = face->glyph(static_cast<unsigned char>(c));
                const int tx = static_cast<int>(std::lround(g.u0 * face->textureWidth()));
                const int ty = static_cast<int>(std::lround(g.v0 * face->textureHeight()));
                for (int j = 0; j < g.height; ++j)
                    for (int i = 0; i < g.width; ++i) {
                        const float a =
                            static_cast<std::uint8_t>(
                                face->alpha()[static_cast<size_t>(ty + j) * face->textureWidth() +
                                              tx + i]) /
                            255.0f;
                        float& e =
                            expected[static_cast<size_t>(g.top + j) * boxWidth + pen + g.left + i];
                        e = 255 * a + e * (1 - a);
                    }
                pen += g.advance;
            }
            for (int j = 0; j < face->lineHeight(); ++j)
                for (int i = face->pixels(); i < boxWidth - face->pixels(); ++i) {
                    const int x = originX + i, y = static_cast<int>(t.y) + j;
                    if (x >= size.width || y >= size.height)
                        continue;
                    const float e = expected[static_cast<size_t>(j) * boxWidth + i];
                    const Rgba px = windowPixel(dark, size.width, size.height, x, y);
                    if (std::abs(px.r - e) > 2.5f || std::abs(px.g - e) > 2.5f) {
                        ADD_FAILURE() << t.text << " at " << i - face->pixels() << "," << j << ": "
                                      << px.r << ", not " << e;
                        goto nextText;
                    }
                    ++checked;
                    inked += e > 128;
                }
        nextText:;
        }
        EXPECT_GT(checked, 2000) << "the text was checked";
        EXPECT_GT(inked, 200) << "and it has ink";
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

// At 800 x 600 every row of the readout, and every key of the list, fits in a
// third of the window: the pixels the overlay changes, read back, included.
TEST_F(Overlay, AllItsRowsTakeAtMostAThirdOfAnEightHundredBySixHundredWindow) {
    ASSERT_TRUE(canopy::fontUsable()) << "the text face (fonts-dejavu-core)";
    const std::string shots = tempDir("overlay-third");
    for (bool keyList : {false, true}) {
        SCOPED_TRACE(keyList ? "key list" : "readout");
        resetGlState();
        canopy_test::FramebufferTarget target(800, 600);
        canopy::OverlayReadout r = fullReadout(150.7f);
        r.keyList = keyList;
        r.status = "reloaded data/curve2.data 3 s ago";
        const canopy::OverlayLayout l =
            canopy::layOutOverlay(r, canopy::overlayFont(800, 600), 800, 600);
        EXPECT_EQ(l.rowsLeftOut, 0) << "all its rows";
        EXPECT_LE(l.panel.width * l.panel.height, 800 * 600 / 3.0f)
            << l.panel.width << " x " << l.panel.height;
        // A mid-grey picture: the overlay's dark ground and text differ from it.
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::vector<std::uint8_t> before = target.read();
        canopy::drawOverlay(r, target.box());
        const std::vector<std::uint8_t> after = target.read();
        int changed = 0, right = 0, bottom = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const size_t i = (static_cast<size_t>(599 - y) * 800 + x) * 4;
                if (std::equal(&before[i], &before[i] + 3, &after[i]))
                    continue;
                ++changed;
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        EXPECT_LE(changed, 800 * 600 / 3);
        EXPECT_LE(right * bottom, 800 * 600 / 3) << right << " x " << bottom;
        EXPECT_GT(changed, 800 * 600 / 20) << "it was drawn";
        EXPECT_TRUE(
            writePng(shots + (keyList ? "/overlay-800x600-keys.png" : "/overlay-800x600.png"), 800,
                     600, 4, topFirst(after, 800, 600)));
    }
    std::printf("overlay frames in %s\n", shots.c_str());
}

// At 320 x 240 the text that is drawn is drawn whole: each run's last glyph
// is on screen inside the panel (nothing cut by its edge), read back.
TEST_F(Overlay, ASmallWindowShowsWholeRowsReadBack) {
    ASSERT_TRUE(canopy::fontUsable()) << "the text face (fonts-dejavu-core)";
    const std::string shots = tempDir("overlay-small");
    for (bool keyList : {false, true}) {
        SCOPED_TRACE(keyList ? "key list" : "readout");
        resetGlState();
        canopy_test::FramebufferTarget target(320, 240);
        canopy::OverlayReadout r = fullReadout(150.7f);
        r.keyList = keyList;
        const canopy::OverlayFont font = canopy::overlayFont(320, 240);
        const canopy::TextFace* face = canopy::textFace(font.size);
        ASSERT_NE(face, nullptr);
        const canopy::OverlayLayout l = canopy::layOutOverlay(r, font, 320, 240);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        canopy::drawOverlay(r, target.box());
        const std::vector<std::uint8_t> shown = target.read();
        for (const canopy::OverlayText& t : l.texts) {
            // The last glyph with ink: some pixel of its picture is lit.
            int pen = static_cast<int>(t.x), lastLeft = -1, lastWidth = 0, lastTop = 0,
                lastHeight = 0;
            for (char c : t.text) {
                const canopy::TextFace::Glyph& g = face->glyph(static_cast<unsigned char>(c));
                if (g.width > 0) {
                    lastLeft = pen + g.left;
                    lastWidth = g.width;
                    lastTop = static_cast<int>(t.y) + g.top;
                    lastHeight = g.height;
                }
                pen += g.advance;
            }
            ASSERT_GE(lastLeft, 0) << t.text;
            EXPECT_LE(pen, l.panel.x + l.panel.width) << t.text << ": inside the panel";
            EXPECT_LE(t.y + l.glyphHeight, l.panel.y + l.panel.height) << t.text;
            int lit = 0;
            for (int y = lastTop; y < lastTop + lastHeight; ++y)
                for (int x = lastLeft; x < lastLeft + lastWidth; ++x)
                    if (x < 320 && y < 240)
                        lit += windowPixel(shown, 320, 240, x, y).r > 100;
            EXPECT_GT(lit, 0) << t.text << ": its last glyph is drawn";
        }
        EXPECT_TRUE(writePng(shots + "/overlay-320x240" + (keyList ? "-keys" : "") + ".png", 320,
                             240, 4, topFirst(shown, 320, 240)));
    }
    std::printf("overlay frames in %s\n", shots.c_str());
}

// The design's font metrics are the credits' alone: widths of 2147483647 (or
// any others) in them change nothing of the overlay or the notice, which take
// their advances from the text face.
TEST_F(Overlay, TheDesignsFontMetricsNoLongerReachTheOverlay) {
    const std::string dir = tempDir("overlay-huge-widths");
    std::string widths;
    for (int i = 0; i < 256; ++i)
        widths += "2147483647 ";
    writeText(dir + "/fontMetrics.data", widths);
    const char* bin = std::getenv("CANOPY_BIN_DIR");
    Font huge((std::string(bin ? bin : "bin") + "/data/font.png").c_str(),
              (dir + "/fontMetrics.data").c_str());
    ASSERT_EQ(huge.widths[65], 2147483647);
    std::vector<std::uint8_t> shown[2];
    for (int i = 0; i < 2; ++i) {
        demoFont = i == 0 ? standInFont() : &huge;
        resetGlState();
        canopy_test::FramebufferTarget target(800, 600);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        canopy::drawOverlay(fullReadout(150.7f), target.box());
        shown[i] = target.read();
    }
    EXPECT_TRUE(shown[0] == shown[1]) << "the same pixels whatever the metrics say";
}

TEST_F(Overlay, GivesBackEveryGlStateItTouches) {
    // Odd state a layer underneath might leave: it must survive.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    glLineWidth(3);
    glMatrixMode(GL_PROJECTION);
    auto state = canopy_test::fixedFunctionState();

    canopy::drawOverlay(fullReadout(12.5f), kWholeWindow);

    EXPECT_EQ(canopy_test::fixedFunctionState(), state);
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
        canopy::OverlayLayout l = canopy::layOutOverlay(r, canopy::overlayFont(800, 600), 800, 600);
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

TEST_F(Overlay, WithoutTheFaceDrawsItsBarsAndSaysWhyOnce) {
    // As when fontconfig finds no such family.
    canopy::TextFaceState& faces = canopy::live.faces;
    const canopy::TextFaceState saved{faces.looked, faces.file, faces.problem, {}};
    std::string problem;
    EXPECT_EQ(canopy::findFaceFile("No Such Family Anywhere", problem), "");
    EXPECT_NE(problem.find("no font \"No Such Family Anywhere\" installed"), std::string::npos)
        << problem;
    faces.looked = true;
    faces.file.clear();
    faces.problem = problem;
    canopy::live.overlay.fontChecked = false;
    bands[72] = 0.4f;
    ::testing::internal::CaptureStderr();
    canopy::OverlayReadout r = canopy::readOverlay(20);
    canopy::drawOverlay(r, kWholeWindow);
    canopy::drawOverlay(r, kWholeWindow);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("No Such Family Anywhere"), std::string::npos) << err;
    EXPECT_NE(err.find("the overlay draws without text"), std::string::npos) << err;
    canopy::OverlayLayout l = canopy::layOutOverlay(r, canopy::OverlayFont{}, 800, 600);
    EXPECT_TRUE(l.texts.empty());
    ASSERT_EQ(l.bars.size(), 3u);
    EXPECT_RGB_NEAR(pixelIn(l.bars[1].track, 0.2f), 255, 217, 26, 2);
    faces.looked = saved.looked;
    faces.file = saved.file;
    faces.problem = saved.problem;
    canopy::live.overlay.fontChecked = false;
}
