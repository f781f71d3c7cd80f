// The window painter's GL: the fixed-function state it sets and gives back, its
// rectangles and glyph quads in immediate mode, the font check. Needs a current
// GL context.
#define GL_GLEXT_PROTOTYPES 1
#include "driver/live/window_painter.h"

#include "driver/live/display_options.h"
#include "effects/fx_common.h"
#include "graphics/font.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace canopy {

FontFault fontFault() {
    if (!demoFont || !demoFont->texture || demoFont->texture->width < 16)
        return FontFault::Picture;
    if (std::none_of(std::begin(demoFont->widths), std::end(demoFont->widths),
                     [](int w) { return w > 0; }))
        return FontFault::Widths;
    return FontFault::None;
}

bool fontUsable() {
    return fontFault() == FontFault::None;
}

int fontCell() {
    return fontUsable() ? demoFont->texture->width / 16 : 0;
}

const int* fontWidths() {
    return fontUsable() ? demoFont->widths : nullptr;
}

// [SECTION] Set-up and give-back
//
// The state the painter relies on, all of it set here:
//   framebuffer  the draw binding (only when one is asked for)
//   viewport     the window's rectangle
//   matrices     projection: window pixels, y down; model-view: identity (the
//                texture matrix is taken as the identity: nothing here changes it)
//   enables      off: scissor (until clip), lighting, depth, stencil, cull, fog,
//                alpha test, blend, 1D and 2D texture, texture generation, polygon
//                smoothing and stipple, logic op
//   rasterising  polygons filled on both faces, every colour channel written
//   texturing    environment MODULATE (text: the colour times the font's texel)
//   blending     source alpha over (text only; rectangles are opaque)
// and for text the font's texture bound with the filters the height asks for.
// Given back: the draw binding and the matrix mode read at the start, the two
// matrices pushed, the attribute groups pushed (enables, colour buffer, current
// colour, scissor, viewport, texture, polygon, transform) and the font's filters
// read before its first text.
WindowPainter::WindowPainter(const PictureBox& window, std::optional<unsigned> framebuffer)
    : windowX_(window.x), windowY_(window.y), windowHeight_(window.height) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer_);
    glGetIntegerv(GL_MATRIX_MODE, &savedMatrixMode_);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT |
                 GL_VIEWPORT_BIT | GL_TEXTURE_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT);
    if (framebuffer)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *framebuffer);

    glViewport(window.x, window.y, window.width, window.height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, window.width, window.height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    for (GLenum cap :
         {GL_SCISSOR_TEST, GL_LIGHTING, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_FOG,
          GL_ALPHA_TEST, GL_BLEND, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
          GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_COLOR_LOGIC_OP})
        glDisable(cap);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

WindowPainter::~WindowPainter() {
    end();
    if (fontFiltersSaved_) {
        // The font's texture stays bound from the first text on: rectangles only
        // turn texturing off.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, fontMinFilter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, fontMagFilter_);
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(savedMatrixMode_));
    glPopAttrib();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
}

// [SECTION] Drawing
//
// Shapes and text of one kind in a row share one glBegin/glEnd: each draw call
// has a fixed cost on a software renderer, and the overlay draws hundreds.

void WindowPainter::end() {
    if (batch_ != Batch::None)
        glEnd();
    batch_ = Batch::None;
}

void WindowPainter::begin(Batch batch) {
    if (batch == batch_)
        return;
    end();
    if (batch == Batch::Shapes) {
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    } else {
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        demoFont->texture->bind();
        if (!fontFiltersSaved_) {
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &fontMinFilter_);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &fontMagFilter_);
            fontFiltersSaved_ = true;
        }
        // The nearest texel at whole multiples keeps every font pixel a square of
        // pixels; other sizes are filtered from the picture itself, not its mipmaps.
        const GLint filter = batch == Batch::Sharp ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    glBegin(GL_QUADS);
    batch_ = batch;
}

void WindowPainter::clip(float x, float y, float width, float height) {
    end();
    glEnable(GL_SCISSOR_TEST);
    glScissor(windowX_ + static_cast<GLint>(x),
              windowY_ + windowHeight_ - static_cast<GLint>(std::ceil(y + height)),
              static_cast<GLsizei>(std::ceil(width)), static_cast<GLsizei>(std::ceil(height)));
}

void WindowPainter::fill(float x, float y, float width, float height, const PaintColour& c) {
    begin(Batch::Shapes);
    glColor4f(c.r, c.g, c.b, c.a);
    glVertex2f(x, y);
    glVertex2f(x + width, y);
    glVertex2f(x + width, y + height);
    glVertex2f(x, y + height);
}

void WindowPainter::text(float x, float y, const std::string& text, float height,
                         const PaintColour& c) {
    if (!fontCell_)
        fontCell_ = fontCell(); // once a painter: the font does not change while it draws
    const int cell = *fontCell_;
    if (cell == 0 || text.empty())
        return;
    const float multiple = height / static_cast<float>(cell);
    begin(multiple >= 1 && multiple == std::floor(multiple) ? Batch::Sharp : Batch::Filtered);
    glColor4f(c.r, c.g, c.b, c.a);
    // The glyph quads Font::print draws (canopy::fontGlyph), turned for y down.
    for (char code : text) {
        const FontGlyph g = fontGlyph(*demoFont, static_cast<unsigned char>(code));
        const float w = g.width * height;
        glTexCoord2f(g.u, g.v);
        glVertex2f(x, y);
        glTexCoord2f(g.u + g.du, g.v);
        glVertex2f(x + w, y);
        glTexCoord2f(g.u + g.du, g.v + g.dv);
        glVertex2f(x + w, y + height);
        glTexCoord2f(g.u, g.v + g.dv);
        glVertex2f(x, y + height);
        x += w;
    }
}

float WindowPainter::textWidth(const std::string& text, float height) {
    if (!fontUsable())
        return 0;
    float width = 0;
    for (char code : text)
        width += fontGlyph(*demoFont, static_cast<unsigned char>(code)).width * height;
    return width;
}

} // namespace canopy
