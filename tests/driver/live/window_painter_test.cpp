// The window painter on a real Mesa context: the text face found once and made
// at each size asked for; rectangles where window pixels (y down from the
// top-left corner) put them, in the framebuffer bound or the one named, clipped
// when asked; every state it sets given back, the binding too, and drawn
// whatever the layer under it left; text that is the face's own glyphs pixel
// for pixel at any size.
#include "driver/live/window_painter.h"

#include "driver/live/display_options.h"
#include "graphics/text_face.h"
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

class Painter : public ::testing::Test {
  protected:
    void SetUp() override { resetGlState(); }
};

} // namespace

// One lookup of the face, then one face for each size asked for, kept, and
// made again after a release; widths in whole pixels.
TEST(WindowPainterText, OneFaceForEachSizeAsked) {
    std::string problem;
    ASSERT_TRUE(canopy::fontUsable(&problem)) << problem << " (fonts-dejavu-core)";
    EXPECT_EQ(problem, "");
    for (int pixels : {4, 10, 15, 27, 54, 256}) {
        SCOPED_TRACE(pixels);
        const canopy::TextFace* face = canopy::textFace(pixels);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->pixels(), pixels);
        EXPECT_EQ(canopy::textFace(pixels), face) << "kept";
        EXPECT_GE(face->lineHeight(), pixels);
        EXPECT_GT(face->ascent(), pixels / 2);
        const int a = face->glyph('A').advance;
        EXPECT_GT(a, 0);
        EXPECT_EQ(canopy::WindowPainter::textWidth("AAA", static_cast<float>(pixels)),
                  static_cast<float>(3 * a));
        EXPECT_EQ(face->glyph(7).advance, 0) << "a control code takes no room";
    }
    EXPECT_EQ(canopy::textFace(3)->pixels(), 4) << "clamped";
    EXPECT_EQ(canopy::textFace(1000)->pixels(), 256);
    canopy::releaseTextFaces();
    EXPECT_NE(canopy::textFace(15), nullptr) << "made again";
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
    ASSERT_NE(canopy::textFace(12), nullptr); // made before, with the caller's state in place
    const std::vector<double> afterFace = canopy_test::fixedFunctionState();
    EXPECT_EQ(afterFace, before) << "making a face changes nothing of the caller's";

    {
        canopy::WindowPainter paint({0, 0, 32, 32});
        paint.fill(0, 0, 16, 32, {1, 0, 0});
        paint.text(16, 0, "HH", 12, {1, 1, 1});
        paint.fill(16, 16, 16, 16, {1, 0, 1});
    }

    EXPECT_EQ(canopy_test::fixedFunctionState(), before);
    glDisable(GL_COLOR_LOGIC_OP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A rectangle, opaque, and one after the text; the text's white where its
    // stems cover the pixels, grey at their edges, black between them.
    EXPECT_RGB_NEAR(target.at(4, 20), 255, 0, 0, 0);
    EXPECT_RGB_NEAR(target.at(24, 24), 255, 0, 255, 0);
    int white = 0, notGrey = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) {
            const Rgba p = target.at(x, y);
            white += p.r > 200 && p.g > 200 && p.b > 200;
            notGrey += p.r != p.g || p.g != p.b;
        }
    EXPECT_GT(white, 10) << "the text in its colour";
    EXPECT_EQ(notGrey, 0) << "blended over black: greys only";
    glDeleteTextures(1, &other);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glMatrixMode(GL_MODELVIEW);
}

// At any size, whole or not, and from any position (rounded to whole pixels),
// each glyph is the face's own rendering at that size, texel for texel: no
// filtering, nothing beyond its picture.
TEST_F(Painter, TextIsTheFacesOwnGlyphPixelForPixelAtAnySize) {
    struct Case {
        float height, x, y;
    } cases[] = {{10, 2, 3}, {15, 2.4f, 3.6f}, {23.4f, 5, 1}, {40, 1.5f, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        canopy_test::FramebufferTarget target(64, 64);
        {
            canopy::WindowPainter paint({0, 0, 64, 64});
            paint.text(c.x, c.y, "g", c.height, {1, 1, 1});
        }
        const canopy::TextFace* face = canopy::textFace(static_cast<int>(std::lround(c.height)));
        ASSERT_NE(face, nullptr);
        const canopy::TextFace::Glyph& g = face->glyph('g');
        ASSERT_GT(g.width, 0);
        const int left = static_cast<int>(std::lround(c.x)) + g.left;
        const int top = static_cast<int>(std::lround(c.y)) + g.top;
        const int tx = static_cast<int>(std::lround(g.u0 * face->textureWidth()));
        const int ty = static_cast<int>(std::lround(g.v0 * face->textureHeight()));
        int wrong = 0, lit = 0, outside = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int v = target.at(x, y).r;
                const bool in = x >= left && x < left + g.width && y >= top && y < top + g.height;
                if (!in) {
                    outside += v != 0;
                    continue;
                }
                const int a = static_cast<std::uint8_t>(
                    face->alpha()[static_cast<size_t>(ty + y - top) * face->textureWidth() + tx +
                                  x - left]);
                wrong += std::abs(v - a) > 1;
                lit += a > 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_GT(lit, g.width) << "the glyph has ink";
    }
}
