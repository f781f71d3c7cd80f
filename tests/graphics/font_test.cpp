// Font: the metrics reader and glyph geometry without GL, then print in a real Mesa
// context: cells, widths, advance, placement in window pixels, and the GL state after.
// Needs Xvfb (tests/support/gl_context.h).
#include "graphics/font.h"
#include "support/gl_context.h"
#include "support/image_files.h"
#include "support/png_io.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using canopy_test::Bytes;
using canopy_test::Rgba;

namespace {

// [SECTION] Metrics and geometry

struct Widths {
    // The reader's return value: how many leading entries of the array came from the text, so
    // entries from this index on must be 0.
    int count;
    std::array<int, 256> widths;
};

// Fills the array with a value no case expects before the reader runs, so an entry it skipped
// fails the comparison with 0. The result goes into a std::array because a plain array cannot be
// returned.
Widths readWidths(const std::string& text) {
    std::istringstream in(text);
    int widths[256];
    std::fill(std::begin(widths), std::end(widths), -99); // all must be written
    Widths r{canopy::readFontWidths(in, widths), {}};
    std::copy(std::begin(widths), std::end(widths), r.widths.begin());
    return r;
}

// Consecutive integers from `from`, each followed by a space, or by a line end after every
// sixteenth. numbers(3, 253) gives 3 to 255, so three widths put in front of it make a full set of
// 256.
std::string numbers(int from, int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += std::to_string(from + i) + (i % 16 == 15 ? "\n" : " ");
    return s;
}

// The reader stops at the first token it cannot take and keeps what came before. In "1 2x 3"
// stream extraction takes 2 and halts at the x, so two widths count and the 3 is not reached.
TEST(FontMetrics, ReadsUpTo256WidthsAndZeroesTheRest) {
    struct Case {
        const char* name;
        std::string text;
        int count;
        std::vector<std::pair<int, int>> expect; // (code, width)
    } cases[] = {
        {"full", numbers(0, 256), 256, {{0, 0}, {1, 1}, {255, 255}}},
        {"extra ignored", numbers(10, 300), 256, {{0, 10}, {255, 265}}},
        {"any white space", "16\t32\n\n  7\r\n-3", 4, {{0, 16}, {1, 32}, {2, 7}, {3, -3}, {4, 0}}},
        {"short", "5 6 7", 3, {{2, 7}, {3, 0}, {255, 0}}},
        {"empty", "", 0, {{0, 0}, {255, 0}}},
        {"bad token stops", "1 2 x 4", 2, {{1, 2}, {2, 0}, {3, 0}}},
        {"number then junk", "1 2x 3", 2, {{1, 2}, {2, 0}}},
        {"out of range stops", "8 99999999999 9", 1, {{0, 8}, {1, 0}, {2, 0}}},
        {"largest int", "2147483647", 1, {{0, INT_MAX}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Widths r = readWidths(c.text);
        EXPECT_EQ(r.count, c.count);
        for (auto [code, width] : c.expect)
            EXPECT_EQ(r.widths[code], width) << "code " << code;
        // The expect list samples a few codes; this loop holds the whole tail to 0. A number out
        // of range matters here, because stream extraction stores the largest int when it fails
        // and that value must not stay in the array.
        for (int i = r.count; i < 256; ++i)
            ASSERT_EQ(r.widths[i], 0) << "code " << i;
    }
}

// A font without GL work beyond an empty texture: for geometry only.
class FontGeometry : public testing::Test {
  protected:
    // Font makes a GL texture even when the picture is missing, so the GL side is prepared before
    // a test builds one.
    void SetUp() override { canopy_test::resetGlState(); }
};

// Checks the 16 x 16 grid and the widths in units of a 32-texel cell. Code 65 is row 4, column 1,
// so u = 1/16 and v = 4/16. A width above 32 is not clamped: 65 gives 65/32 of a cell.
TEST_F(FontGeometry, CellsAndGlyphWidths) {
    const std::string d = canopy_test::testTempDir();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Font reads it. Codes 0, 1 and 2 get 16, 32 and 0; from code 3 on the width
    // equals the code.
    std::ofstream(d + "/metrics.data") << "16 32 0 " << numbers(3, 253);
    testing::internal::CaptureStderr();
    Font font((d + "/none.png").c_str(), (d + "/metrics.data").c_str());
    // The picture is missing: Texture's message, and a font all the same.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error open PNG file \"" + d + "/none.png\"\n");
    ASSERT_NE(font.texture, nullptr);
    EXPECT_EQ(font.texture->target, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_NE(font.texture->id, 0u);

    struct Case {
        unsigned char code;
        // u and v are the cell's corner and du the share of the texture the glyph spans. width is
        // a factor of the printed height: 0.5 at height 32 is 16 pixels.
        float u, v, du, width;
    } cases[] = {
        {0, 0, 0, 0.03125f, 0.5f},                           // width 16: half a cell
        {1, 0.0625f, 0, 0.0625f, 1},                         // width 32: the whole cell
        {2, 0.125f, 0, 0, 0},                                // width 0: degenerate, no advance
        {65, 0.0625f, 0.25f, 0.0625f * 65 / 32, 65.0f / 32}, // column 1, row 4
        {128, 0, 0.5f, 0.0625f * 128 / 32, 4},               // upper half of the grid
        {255, 0.9375f, 0.9375f, 0.0625f * 255 / 32, 255.0f / 32},
    };
    for (const Case& c : cases) {
        // The cast makes the trace show a number; an unsigned char would be printed as a
        // character.
        SCOPED_TRACE(int(c.code));
        // The corner is checked in the table and again in fontGlyph's answer, so the two cannot
        // drift apart.
        EXPECT_FLOAT_EQ(font.texCoords[c.code][0], c.u);
        EXPECT_FLOAT_EQ(font.texCoords[c.code][1], c.v);
        const canopy::FontGlyph g = canopy::fontGlyph(font, c.code);
        EXPECT_FLOAT_EQ(g.u, c.u);
        EXPECT_FLOAT_EQ(g.v, c.v);
        EXPECT_FLOAT_EQ(g.du, c.du);
        EXPECT_FLOAT_EQ(g.dv, 0.0625f);
        EXPECT_FLOAT_EQ(g.width, c.width);
    }
}

// Both files are missing. The picture's message must come first, the metrics line must carry the
// system's reason, and the font must still be usable with every width at 0.
TEST_F(FontGeometry, MissingMetricsGiveZeroWidthsAndOneLine) {
    const std::string d = canopy_test::testTempDir();
    testing::internal::CaptureStderr();
    Font font((d + "/none.png").c_str(), (d + "/none.data").c_str());
    // The picture and the metrics, each named once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error open PNG file \"" + d + "/none.png\"\n" + d +
                  "/none.data: cannot be opened (No such file or directory): every glyph width "
                  "is 0\n");
    for (int w : font.widths)
        ASSERT_EQ(w, 0);
}

// Each way the metrics can end early has its own wording, and a full set adds no line. The
// position counts from 1: in "1 2 x 4" the bad token is width 3.
TEST_F(FontGeometry, MetricsThatStopShortSayWhereInOneLine) {
    const std::string d = canopy_test::testTempDir();
    struct Case {
        const char* what;
        std::string text;
        std::string line; // after "PATH: "
    } cases[] = {
        {"all 256", numbers(0, 256), ""},
        {"short", "5 6 7\n", "holds only 3 of the 256 widths; the rest are 0\n"},
        {"empty", "", "holds no widths: every glyph width is 0\n"},
        {"bad token", "1 2 x 4", "width 3 is not a number in range; it and the rest are 0\n"},
        {"out of range", "8 99999999999 9",
         "width 2 is not a number in range; it and the rest are 0\n"},
    };
    // The file exists but is no PNG, so every case starts with the same signature message and only
    // the metrics line varies.
    std::ofstream(d + "/font.png") << "not a picture";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = d + "/metrics.data";
        // Opening for output truncates, so no text of the previous case is left behind.
        std::ofstream(path) << c.text;
        testing::internal::CaptureStderr();
        Font font((d + "/font.png").c_str(), path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string picture = "error load png file \"" + d + "/font.png\": wrong signature\n";
        EXPECT_EQ(err, picture + (c.line.empty() ? "" : path + ": " + c.line));
    }
}

// [SECTION] Drawing

// Texel (x, y) of cell c, y from the top of the cell: red c, green 40 in the top
// half and 220 in the bottom half, blue 64 in the left half and 192 in the right.
constexpr int kTop = 40, kBottom = 220, kLeft = 64, kRight = 192;

// Draws with one font shared by the whole suite, whose picture encodes the cell number and the
// quarter of the cell in its colours. One pixel read back then tells which glyph was drawn there
// and which way up.
class FontDraw : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The GL context has to exist before the Font is built, since its constructor creates a
        // texture.
        canopy_test::glWindow();
        const std::string d = canopy_test::testTempDir();
        Bytes rgba(512 * 512 * 4);
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 512; ++x) {
                std::uint8_t* p = &rgba[(y * 512 + x) * 4];
                // Row times 16 plus column is the character code. Texel (40, 130) lies in row 4,
                // column 1 and gets red 65, which is 'A'.
                p[0] = static_cast<std::uint8_t>((y / 32) * 16 + x / 32);
                p[1] = y % 32 < 16 ? kTop : kBottom;
                p[2] = x % 32 < 16 ? kLeft : kRight;
                p[3] = 255;
            }
        }
        ASSERT_TRUE(canopy_test::writePng(d + "/font.png", 512, 512, 4, rgba));
        std::ofstream metrics(d + "/fontMetrics.data");
        for (int c = 0; c < 256; ++c)
            metrics << (c == 'B' ? 16 : c == 'C' ? 0 : 32) << (c % 16 == 15 ? '\n' : ' ');
        // The stream is still in scope when Font reads the file, so it is closed here to get the
        // last buffered widths onto disk.
        metrics.close();
        font = new Font((d + "/font.png").c_str(), (d + "/fontMetrics.data").c_str());
    }
    static void TearDownTestSuite() {
        delete font;
        // The suite may be set up again in the same process when tests are repeated, so no stale
        // pointer is left.
        font = nullptr;
        std::filesystem::remove_all(canopy_test::testTempDir());
    }
    void SetUp() override {
        canopy_test::resetGlState();
        // A Font is built even when its picture fails to load. This stops the test early instead
        // of letting each pixel check fail on a blank texture.
        ASSERT_EQ(font->texture->width, 512);
    }
    // GL keeps an error until it is read, so one raised anywhere in the test body is reported
    // here.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    static Font* font;
};
Font* FontDraw::font = nullptr;

// Tells background from glyph. Every texel of the test picture has green of at least 40, so a
// drawn pixel cannot be mistaken for black.
bool black(const Rgba& p) {
    return p.r == 0 && p.g == 0 && p.b == 0;
}

// The codes include 200, which is negative where char is signed and must still pick row 12, column
// 8, and the control character 1.
TEST_F(FontDraw, GlyphComesFromItsCellUpright) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {{"A", 65}, {"\xC8", 200}, {"\x01", 1}, {"~", 126}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // All cases draw at the same place, so the last glyph has to go first.
        glClear(GL_COLOR_BUFFER_BIT);
        // At 32 pixels a 512-texel font is drawn one texel a pixel.
        font->print(100, 100, 32, "%s", c.text);
        // The glyph covers pixels 100 to 131 both ways. 108 and 124 are 8 and 24 pixels in, the
        // middle of a quarter, well away from the colour change at 16.
        const Rgba lowerLeft = canopy_test::pixelAt(108, 108);
        const Rgba upperRight = canopy_test::pixelAt(124, 124);
        EXPECT_EQ(lowerLeft.r, c.code);
        EXPECT_EQ(lowerLeft.g, kBottom); // the bottom of the cell at the bottom
        EXPECT_EQ(lowerLeft.b, kLeft);
        EXPECT_EQ(upperRight.r, c.code);
        EXPECT_EQ(upperRight.g, kTop);
        EXPECT_EQ(upperRight.b, kRight);
        EXPECT_TRUE(black(canopy_test::pixelAt(99, 110)));
        EXPECT_TRUE(black(canopy_test::pixelAt(133, 110)));
        EXPECT_TRUE(black(canopy_test::pixelAt(110, 99)));
        EXPECT_TRUE(black(canopy_test::pixelAt(110, 133)));
    }
}

// B covers x 100 to 115 and A 116 to 147. Pixel 120 is 4 into A and 140 is 24 into it. Had B or C
// advanced by a full cell, 120 would be black.
TEST_F(FontDraw, WidthsCutTheCellAndAdvanceThePen) {
    // B is 16 wide (left half of its cell), C is 0 (nothing, no advance), A is 32.
    font->print(100, 100, 32, "BCA");
    const Rgba b = canopy_test::pixelAt(108, 110);
    EXPECT_EQ(b.r, 'B');
    EXPECT_EQ(b.b, kLeft);
    const Rgba aLeft = canopy_test::pixelAt(120, 110);
    EXPECT_EQ(aLeft.r, 'A');
    EXPECT_EQ(aLeft.b, kLeft);
    const Rgba aRight = canopy_test::pixelAt(140, 110);
    EXPECT_EQ(aRight.r, 'A');
    EXPECT_EQ(aRight.b, kRight);
    EXPECT_TRUE(black(canopy_test::pixelAt(149, 110)));
}

TEST_F(FontDraw, PlacedInWindowPixelsFromTheLowerLeft) {
    // Glyphs 18 pixels high whose lower edge is 580 pixels above the bottom.
    font->print(10, 580, 18, "AAA");
    // One column in each of the three glyphs, which start at 10, 28 and 46. Rows 580 and 597 are
    // the first and last of the 18 and must be lit, their outer neighbours dark.
    for (int x : {14, 40, 60}) {
        SCOPED_TRACE(x);
        EXPECT_FALSE(black(canopy_test::pixelAt(x, 580)));
        EXPECT_FALSE(black(canopy_test::pixelAt(x, 597)));
        EXPECT_TRUE(black(canopy_test::pixelAt(x, 579)));
        EXPECT_TRUE(black(canopy_test::pixelAt(x, 598)));
    }
    EXPECT_TRUE(black(canopy_test::pixelAt(9, 590)));
    EXPECT_FALSE(black(canopy_test::pixelAt(10, 590)));
    EXPECT_FALSE(black(canopy_test::pixelAt(63, 590)));
    EXPECT_TRUE(black(canopy_test::pixelAt(64, 590))); // three glyphs of 18 end at 64
}

// The glyph spans 10 to 26 in window units and so 20 to 52 in viewport pixels. The samples at 19,
// 21, 50 and 53 sit just outside and inside those edges.
TEST_F(FontDraw, ViewFollowsTheWindowSizeNotTheViewport) {
    // The window at 400 x 300 with the viewport left at 800 x 600: one window
    // unit spans two pixels of the viewport.
    GLFWwindow* window = canopy_test::glWindow();
    glfwSetWindowSize(window, 400, 300);
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    if (w != 400 || h != 300) {
        // The window is shared with the other tests, which count on 800 x 600, so the size goes
        // back before the skip leaves the test.
        glfwSetWindowSize(window, 800, 600);
        GTEST_SKIP() << "this display did not resize the hidden window";
    }
    font->print(10, 10, 16, "A");
    // The pixels are read into flags while the small window is in force; the size is restored
    // before any of them is judged.
    const bool leftOfGlyph = black(canopy_test::pixelAt(19, 30));
    const bool insideLow = black(canopy_test::pixelAt(21, 21));
    const bool insideHigh = black(canopy_test::pixelAt(50, 50));
    const bool rightOfGlyph = black(canopy_test::pixelAt(53, 30));
    const bool aboveGlyph = black(canopy_test::pixelAt(30, 53));
    glfwSetWindowSize(window, 800, 600);
    EXPECT_TRUE(leftOfGlyph);
    EXPECT_FALSE(insideLow);
    EXPECT_FALSE(insideHigh);
    EXPECT_TRUE(rightOfGlyph);
    EXPECT_TRUE(aboveGlyph);
}

// 255 glyphs of 3 pixels end at 765. Pixel 763 is in the last one, and 766 would belong to a
// 256th. One place of the buffer goes to the terminator.
TEST_F(FontDraw, TextLongerThanTheBufferIsCut) {
    // 300 glyphs asked for, 255 fit the 256-character buffer: 3 pixels each.
    const std::string text(300, 'A');
    font->print(0, 100, 3, "%s", text.c_str());
    EXPECT_FALSE(black(canopy_test::pixelAt(763, 101)));
    EXPECT_TRUE(black(canopy_test::pixelAt(766, 101)));
}

// The state print must hand back as it found it. Polygon mode and texture binding are left out
// because print changes them; the tests read those two separately.
struct GlState {
    GLboolean blend, texture2d, depth, lighting, cull;
    GLint blendSrc, blendDst, matrixMode, modelviewDepth, projectionDepth;
    GLfloat modelview[16], projection[16];

    static GlState read() {
        GlState s{};
        s.blend = glIsEnabled(GL_BLEND);
        s.texture2d = glIsEnabled(GL_TEXTURE_2D);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        s.lighting = glIsEnabled(GL_LIGHTING);
        s.cull = glIsEnabled(GL_CULL_FACE);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        // The matrices below are those on top of each stack. The depths show a push without its
        // pop even where the top matrices agree.
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        return s;
    }
};

void expectSameState(const GlState& a, const GlState& b) {
    EXPECT_EQ(a.blend, b.blend);
    EXPECT_EQ(a.texture2d, b.texture2d);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.lighting, b.lighting);
    EXPECT_EQ(a.cull, b.cull);
    EXPECT_EQ(a.blendSrc, b.blendSrc);
    EXPECT_EQ(a.blendDst, b.blendDst);
    EXPECT_EQ(a.matrixMode, b.matrixMode);
    EXPECT_EQ(a.modelviewDepth, b.modelviewDepth);
    EXPECT_EQ(a.projectionDepth, b.projectionDepth);
    // Exact comparison is right here: a popped matrix is the saved one bit for bit, while undoing
    // a transform by calculation could leave rounding.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.modelview[i], b.modelview[i]) << i;
        EXPECT_EQ(a.projection[i], b.projection[i]) << i;
    }
}

// Sets up state that would spoil the text if print did not override it, then checks what is
// restored. Two things stay changed afterwards: filled polygons and the font's texture as the
// bound one.
TEST_F(FontDraw, StateAfterPrint) {
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_ONE, GL_ZERO);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Makes the modelview matrix differ from the identity, so that print has to both ignore it for
    // placement and bring it back.
    glTranslatef(0.5f, 0.25f, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GlState before = GlState::read();

    font->print(100, 100, 32, "A%d", 7);

    expectSameState(GlState::read(), before);
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(polygonMode[1], GL_FILL);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), font->texture->id);
    // Drawn filled and textured despite the line mode, lighting, depth and culling.
    EXPECT_EQ(canopy_test::pixelAt(108, 108).r, 'A');
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
}

// Line mode and texture 0 are what an ordinary print would replace. Finding both in place shows
// that the call returned before touching GL.
TEST_F(FontDraw, NullFormatDrawsNothingAndChangesNothing) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GlState before = GlState::read();
    const char* none = nullptr;
    font->print(100, 100, 32, none);
    expectSameState(GlState::read(), before);
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_LINE);
    // Starts at -1 so that the expected 0 must have come from GL.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_TRUE(black(canopy_test::pixelAt(108, 108)));
    // print did not set the fill mode this time, so the test puts it back itself.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

} // namespace
