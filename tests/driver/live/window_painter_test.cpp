// The window painter on a real Mesa context: the one font check on the fonts a
// data folder may hold; rectangles where window pixels (y down from the top-left
// corner) put them, in the framebuffer bound or the one named, clipped when
// asked; every state it sets given back, the binding and the font's filters
// too, and drawn whatever the layer under it left; text sampled texel for texel
// at whole multiples of the font's cell and filtered at other heights.
#include "driver/live/window_painter.h"

#include "driver/live/display_options.h"
#include "effects/fx_common.h"
#include "graphics/font.h"
#include "support/effect_fixture.h"
#include "support/framebuffer_target.h"
#include "support/gl_context.h"
#include "support/png_io.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace canopy_test;

namespace {

constexpr int kTestCell = 4; // pixels of a cell of the test font's 64 x 64 picture

// Whether texel (x, y) of the test font's 'A' is opaque: a checkerboard, so
// any filtering shows as values between clear and opaque.
bool glyphTexel(int x, int y) {
    return (x + y) % 2 == 0;
}

// A font from a picture `size` pixels square (only 'A' drawn in it) and
// `width` as every code's advance; the files in a folder of their own.
std::unique_ptr<Font> makeFont(int size, int width, const std::string& name) {
    const std::string dir = tempDir("painter-font-" + name);
    std::vector<std::uint8_t> rgba(static_cast<size_t>(size) * size * 4, 255);
    const int cell = std::max(1, size / 16);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // 'A' is code 65: row 4, column 1 of the grid.
            const bool inA = x / cell == 1 && y / cell == 4;
            rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] =
                inA && glyphTexel(x % cell, y % cell) ? 255 : 0;
        }
    EXPECT_TRUE(writePng(dir + "/font.png", size, size, 4, rgba));
    std::string widths;
    for (int i = 0; i < 256; ++i)
        widths += std::to_string(width) + " ";
    writeText(dir + "/fontMetrics.data", widths);
    return std::make_unique<Font>((dir + "/font.png").c_str(), (dir + "/fontMetrics.data").c_str());
}

// The font texture's two filters.
std::pair<GLint, GLint> fontFilters(const Font& font) {
    GLint bound = 0, minFilter = 0, magFilter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, font.texture->id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return {minFilter, magFilter};
}

class Painter : public ::testing::Test {
  protected:
    void SetUp() override {
        resetGlState();
        saved_ = demoFont;
        font_ = makeFont(16 * kTestCell, 32, "usable");
        demoFont = font_.get();
    }
    void TearDown() override { demoFont = saved_; }
    std::unique_ptr<Font> font_;
    Font* saved_ = nullptr;
};

} // namespace

TEST(WindowPainterFont, OneCheckForEveryFontADataFolderMayHold) {
    Font* saved = demoFont;
    std::unique_ptr<Font> usable = makeFont(64, 20, "good");
    std::unique_ptr<Font> tiny = makeFont(8, 20, "tiny"); // half a pixel a cell
    std::unique_ptr<Font> noWidths = makeFont(64, 0, "widthless");
    ::testing::internal::CaptureStderr(); // the loader's own line for the missing picture
    Font missing("no-such-font.png", "no-such-metrics.data");
    ::testing::internal::GetCapturedStderr();
    struct Case {
        const char* name;
        Font* font;
        canopy::FontFault fault;
    } cases[] = {
        {"none loaded", nullptr, canopy::FontFault::Picture},
        {"picture missing", &missing, canopy::FontFault::Picture},
        {"picture under 16 pixels", tiny.get(), canopy::FontFault::Picture},
        {"every width 0", noWidths.get(), canopy::FontFault::Widths},
        {"usable", usable.get(), canopy::FontFault::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demoFont = c.font;
        EXPECT_EQ(canopy::fontFault(), c.fault);
        const bool usableFont = c.fault == canopy::FontFault::None;
        EXPECT_EQ(canopy::fontUsable(), usableFont);
        EXPECT_EQ(canopy::fontCell(), usableFont ? 4 : 0);
        EXPECT_EQ(canopy::fontWidths(), usableFont ? c.font->widths : nullptr);
        EXPECT_EQ(canopy::WindowPainter::textWidth("AAA", 8), usableFont ? 3 * 20 / 32.0f * 8 : 0);
    }
    demoFont = saved;
}

// Window pixels, y down from the top-left corner of the window's rectangle, in
// the framebuffer bound or the one named; a clip keeps everything inside it.
TEST_F(Painter, RectanglesLandOnTheWindowPixelsThatNameThem) {
    struct Case {
        const char* name;
        canopy::PictureBox window;    // inside the 64 x 48 framebuffer
        float x, y, width, height;    // the rectangle, in window pixels
        bool clipped;                 // to (4, 2) 10 x 6 of the window
        int left, top, right, bottom; // framebuffer pixels changed, from its top-left
    } cases[] = {
        {"whole framebuffer", {0, 0, 64, 48}, 10, 20, 30, 5, false, 10, 20, 40, 25},
        {"a corner", {0, 0, 64, 48}, 0, 0, 1, 1, false, 0, 0, 1, 1},
        {"window inside", {8, 4, 32, 24}, 1, 2, 3, 4, false, 9, 22, 12, 26},
        {"clipped", {0, 0, 64, 48}, 0, 0, 64, 48, true, 4, 2, 14, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canopy_test::FramebufferTarget target(64, 48);
        {
            canopy::WindowPainter paint(c.window);
            if (c.clipped)
                paint.clip(4, 2, 10, 6);
            paint.fill(c.x, c.y, c.width, c.height, {0, 1, 0});
        }
        int wrong = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                wrong += (target.at(x, y).g == 255) != in;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Painter, DrawsIntoTheFramebufferNamedAndGivesTheBindingBack) {
    canopy_test::FramebufferTarget named(16, 16);
    canopy_test::FramebufferTarget bound(16, 16); // bound last: the one a caller left
    {
        canopy::WindowPainter paint({0, 0, 16, 16}, named.id());
        paint.fill(0, 0, 16, 16, {1, 0, 0});
    }
    GLint drawBinding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    EXPECT_EQ(static_cast<GLuint>(drawBinding), bound.id());
    EXPECT_RGB_NEAR(named.at(8, 8), 255, 0, 0, 0);
    // The one bound is left alone.
    EXPECT_RGB_NEAR(bound.at(8, 8), 0, 0, 0, 0);
}

// Whatever a layer under it left, the painter draws with its own state and
// gives every piece of the caller's back.
TEST_F(Painter, SetsEveryStateItReliesOnAndGivesItBack) {
    canopy_test::FramebufferTarget target(32, 32);
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    glEnable(GL_TEXTURE_2D); // an empty texture: shapes drawn with it would be black
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE); // would draw nothing
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NEVER, 0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_NOOP);
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    glViewport(3, 4, 5, 6);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 2, -3, 4, -5, 6);
    const std::vector<double> before = canopy_test::fixedFunctionState();
    const auto filters = fontFilters(*demoFont);

    {
        canopy::WindowPainter paint({0, 0, 32, 32});
        paint.fill(0, 0, 16, 32, {1, 0, 0});
        paint.text(16, 0, "AAAA", 2 * kTestCell, {1, 1, 1});
        paint.fill(16, 16, 16, 16, {1, 0, 1});
    }

    EXPECT_EQ(canopy_test::fixedFunctionState(), before);
    EXPECT_EQ(fontFilters(*demoFont), filters) << "the font's own filtering is given back";
    glDisable(GL_COLOR_LOGIC_OP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A rectangle, opaque, and one after the text; an opaque and a clear texel of the 'A'.
    EXPECT_RGB_NEAR(target.at(4, 20), 255, 0, 0, 0);
    EXPECT_RGB_NEAR(target.at(24, 24), 255, 0, 255, 0);
    EXPECT_RGB_NEAR(target.at(16, 0), 255, 255, 255, 0);
    EXPECT_RGB_NEAR(target.at(18, 0), 0, 0, 0, 0);
    glDeleteTextures(1, &other);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glMatrixMode(GL_MODELVIEW);
}

// At a whole multiple of the cell each font texel is a square of pixels of its
// own value; at any other height the texels are filtered into values between.
TEST_F(Painter, TextIsTexelForTexelAtWholeMultiplesAndFilteredElsewhere) {
    struct Case {
        float height;
        bool sharp;
    } cases[] = {{kTestCell, true}, {3 * kTestCell, true}, {6, false}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        canopy_test::FramebufferTarget target(32, 32);
        {
            canopy::WindowPainter paint({0, 0, 32, 32});
            paint.text(2, 3, "A", c.height, {1, 1, 1});
        }
        const int size = static_cast<int>(c.height);
        std::set<int> values;
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int v = target.at(2 + x, 3 + y).r;
                values.insert(v);
                if (c.sharp) {
                    const int scale = size / kTestCell;
                    wrong += v != (glyphTexel(x / scale, y / scale) ? 255 : 0);
                }
            }
        EXPECT_EQ(wrong, 0);
        const bool between =
            std::any_of(values.begin(), values.end(), [](int v) { return v > 8 && v < 247; });
        EXPECT_EQ(between, !c.sharp);
        // Nothing beyond the glyph's own square.
        EXPECT_EQ(target.at(2 + size, 3).r, 0);
        EXPECT_EQ(target.at(2, 3 + size).r, 0);
    }
}
