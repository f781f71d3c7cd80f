// The overlay's drawing: its layout in window pixels with the bitmap font,
// with the font looked at once (and any problem said once). Needs a current GL
// context.
#include "driver/live/overlay.h"

#include "facts/data_files.h"

#include "driver/live/display_options.h"
#include "driver/live/live_state.h"
#include "effects/fx_common.h"
#include "graphics/font.h"
#include "platform/report.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace canopy {

namespace {

canopy::OverlayState& overlay = canopy::live.overlay;

// The font draws text only with its picture and its widths; says once why not.
bool checkFont() {
    if (overlay.fontChecked)
        return overlay.fontUsable;
    overlay.fontChecked = true;
    if (!demoFont || !demoFont->texture || demoFont->texture->width < 16) {
        canopy::reportFile(canopy::files::kFontImage,
                           "the font did not load; the overlay draws without text");
        return overlay.fontUsable = false;
    }
    bool anyWidth = std::any_of(std::begin(demoFont->widths), std::end(demoFont->widths),
                                [](int w) { return w > 0; });
    if (!anyWidth) {
        canopy::reportFile(canopy::files::kFontMetrics,
                           "no glyph widths; the overlay draws without text");
        return overlay.fontUsable = false;
    }
    return overlay.fontUsable = true;
}

} // namespace

void showOverlay(bool on) {
    overlay.visible = on;
}

bool overlayShown() {
    return overlay.visible;
}

namespace {

// A filled rectangle, inside a glBegin(GL_QUADS) that the caller opened: every
// shape of the overlay goes to the GL in one draw, since each draw call has a
// fixed cost on a software renderer.
void rect(const OverlayRect& r) {
    glVertex2f(r.x, r.y);
    glVertex2f(r.x + r.width, r.y);
    glVertex2f(r.x + r.width, r.y + r.height);
    glVertex2f(r.x, r.y + r.height);
}

void inkColour(OverlayInk ink) {
    switch (ink) {
    case OverlayInk::Text:
    case OverlayInk::Level:
        glColor4f(1, 1, 1, 1);
        break;
    case OverlayInk::Dim:
        glColor4f(0.72f, 0.74f, 0.78f, 1);
        break;
    case OverlayInk::Notice:
        glColor4f(1, 0.85f, 0.1f, 1);
        break;
    }
}

// One run of text: the glyph quads Font::print draws (canopy::fontGlyph), placed
// in whole pixels at `scale` times the cell, all inside one glBegin/glEnd.
void glyphQuads(const OverlayText& t, float cell, int scale) {
    float x = t.x;
    const float h = cell * static_cast<float>(scale);
    for (char c : t.text) {
        const canopy::FontGlyph g = canopy::fontGlyph(*demoFont, static_cast<unsigned char>(c));
        const float w = g.width * h;
        glTexCoord2f(g.u, g.v);
        glVertex2f(x, t.y);
        glTexCoord2f(g.u + g.du, g.v);
        glVertex2f(x + w, t.y);
        glTexCoord2f(g.u + g.du, g.v + g.dv);
        glVertex2f(x + w, t.y + h);
        glTexCoord2f(g.u, g.v + g.dv);
        glVertex2f(x, t.y + h);
        x += w;
    }
}

} // namespace

void drawOverlay(const OverlayReadout& r, const Viewport& box) {
    // Fixed-function state set below and restored at the end: enables (scissor,
    // texture, lighting, depth, cull, fog, alpha test, blend), blend function,
    // scissor box, viewport, polygon mode, current colour, texture binding and
    // environment, the font's filters, both matrices and the matrix mode.
    if (box.width <= 0 || box.height <= 0)
        return; // a minimised window has nothing to draw on
    const bool withText = checkFont();
    OverlayFont font;
    if (withText) {
        font.cell = demoFont->texture->width / 16;
        font.widths = demoFont->widths;
    }
    const OverlayLayout layout = layOutOverlay(r, font, box.width, box.height);

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT |
                 GL_VIEWPORT_BIT | GL_TEXTURE_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT);
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window pixels, y down from the top-left corner, as the layout has them.
    glOrtho(0, box.width, box.height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(box.x, box.y, box.width, box.height);
    // Clipped to the panel, so nothing outside it can change.
    const OverlayRect& p = layout.panel;
    glEnable(GL_SCISSOR_TEST);
    glScissor(box.x + static_cast<GLint>(p.x),
              box.y + box.height - static_cast<GLint>(std::ceil(p.y + p.height)),
              static_cast<GLsizei>(std::ceil(p.width)), static_cast<GLsizei>(std::ceil(p.height)));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);

    glBegin(GL_QUADS);
    // An opaque dark ground under each row keeps the text readable on any
    // picture; opaque, since blending every pixel of it costs on a software
    // renderer.
    glColor4f(0.06f, 0.06f, 0.07f, 1);
    for (const OverlayRect& g : layout.grounds)
        rect(g);

    const float line = static_cast<float>(layout.scale); // one font pixel
    if (layout.graph.shown) {
        // Frame times: one bar per frame, placed by its age; guides at 60 and 30 fps.
        const OverlayRect& g = layout.graph.box;
        glColor4f(0.15f, 0.15f, 0.15f, 1);
        rect(g);
        glColor4f(0.55f, 0.55f, 0.55f, 1);
        rect({g.x, layout.graph.guide60Y, g.width, line});
        rect({g.x, layout.graph.guide30Y, g.width, line});
        for (size_t i = 0; i < r.frameMs.size(); ++i) {
            float x = std::floor(g.x + g.width * (1 - r.frameAge[i] / kOverlayFrameWindow));
            if (x < g.x)
                continue;
            float h = g.height * std::min(r.frameMs[i] / kOverlayGraphFullMs, 1.0f);
            if (r.frameMs[i] > 1000.0f / 30)
                glColor4f(1, 0.3f, 0.25f, 1);
            else
                glColor4f(0.3f, 0.9f, 0.4f, 1);
            rect({std::min(x, g.x + g.width - line), g.y + g.height - h, line, h});
        }
    }

    // Trigger bands: the track, the magnitude, the threshold line across it.
    for (const OverlayBar& bar : layout.bars) {
        glColor4f(0.2f, 0.2f, 0.2f, 1);
        rect(bar.track);
        if (bar.lit)
            glColor4f(1, 0.85f, 0.1f, 1);
        else
            glColor4f(0.45f, 0.5f, 0.6f, 1);
        rect({bar.track.x, bar.track.y, std::floor(bar.track.width * bar.fill), bar.track.height});
        glColor4f(1, 1, 1, 1);
        rect({bar.levelX, bar.track.y - 2 * line, std::max(line, 2.0f),
              bar.track.height + 4 * line});
    }
    glEnd();

    if (withText && !layout.texts.empty()) {
        // Textured with the font, colour from the current one, sampled texel for
        // texel: the text is drawn at a whole multiple of the font's size, so the
        // nearest texel keeps it sharp (and costs least). The font's own filters
        // are put back below.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        demoFont->texture->bind();
        GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBegin(GL_QUADS);
        for (const OverlayText& t : layout.texts) {
            inkColour(t.ink);
            glyphQuads(t, static_cast<float>(font.cell), layout.scale);
        }
        glEnd();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    }

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode));
    glPopAttrib();
}

} // namespace canopy
