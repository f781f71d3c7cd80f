// The window painter's GL: the fixed-function state it sets and gives back, its
// rectangles and glyph quads in immediate mode, the text face's lookup and its
// sizes. Needs a current GL context.
#define GL_GLEXT_PROTOTYPES 1
#include "driver/live/window_painter.h"

#include "driver/live/display_options.h"
#include "driver/live/live_state.h"
#include "graphics/text_face.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace canopy {

namespace {

canopy::TextFaceState& faces = canopy::live.faces;

constexpr size_t kFacesKept = 4; // sizes kept at once: the overlay's, the notice's, a resize

int facePixels(float height) {
    return std::clamp(static_cast<int>(std::lround(height)), 4, 256);
}

} // namespace

bool fontUsable(std::string* problem) {
    if (!faces.looked) {
        faces.looked = true;
        faces.file = findFaceFile(kTextFamily, faces.problem);
    }
    if (problem)
        *problem = faces.problem;
    return !faces.file.empty();
}

const TextFace* textFace(int pixels) {
    if (!fontUsable())
        return nullptr;
    pixels = std::clamp(pixels, 4, 256);
    auto found = faces.sizes.find(pixels);
    if (found != faces.sizes.end())
        return found->second.get();
    std::unique_ptr<TextFace> face = TextFace::open(faces.file, pixels, faces.problem);
    if (!face) {
        faces.file.clear(); // unreadable: said once by the caller, not tried again
        return nullptr;
    }
    if (faces.sizes.size() >= kFacesKept)
        faces.sizes.clear();
    return (faces.sizes[pixels] = std::move(face)).get();
}

void releaseTextFaces() {
    faces.sizes.clear();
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
//   texturing    environment MODULATE (text: the colour, its alpha times the
//                glyph's coverage)
//   blending     source alpha over (text only; rectangles are opaque)
// and for text the face's texture bound (nearest texels, its own).
// Given back: the draw binding and the matrix mode read at the start, the two
// matrices pushed and the attribute groups pushed (enables, colour buffer,
// current colour, scissor, viewport, texture, polygon, transform).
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

void WindowPainter::begin(Batch batch, unsigned texture) {
    if (batch == batch_ && (batch != Batch::Text || texture == texture_))
        return;
    end();
    if (batch == Batch::Shapes) {
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    } else {
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        texture_ = texture;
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
    if (text.empty())
        return;
    // A face not made yet makes its texture, which cannot happen between
    // glBegin and glEnd.
    const int pixels = facePixels(height);
    if (!faces.sizes.count(pixels))
        end();
    const TextFace* face = textFace(pixels);
    if (!face)
        return;
    begin(Batch::Text, face->texture());
    glColor4f(c.r, c.g, c.b, c.a);
    // Whole pixels, so each texel of a glyph lands on one pixel.
    float penX = std::round(x);
    const float top = std::round(y);
    for (char code : text) {
        const TextFace::Glyph& g = face->glyph(static_cast<unsigned char>(code));
        if (g.width > 0) {
            const float left = penX + static_cast<float>(g.left);
            const float gy = top + static_cast<float>(g.top);
            const float w = static_cast<float>(g.width), h = static_cast<float>(g.height);
            glTexCoord2f(g.u0, g.v0);
            glVertex2f(left, gy);
            glTexCoord2f(g.u1, g.v0);
            glVertex2f(left + w, gy);
            glTexCoord2f(g.u1, g.v1);
            glVertex2f(left + w, gy + h);
            glTexCoord2f(g.u0, g.v1);
            glVertex2f(left, gy + h);
        }
        penX += static_cast<float>(g.advance);
    }
}

float WindowPainter::textWidth(const std::string& text, float height) {
    const TextFace* face = textFace(facePixels(height));
    return face ? static_cast<float>(face->width(text)) : 0.0f;
}

} // namespace canopy
