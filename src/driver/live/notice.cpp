// The notice line: when it is due, its text, and its drawing with the
// presentation's bitmap font in window pixels. Needs a current GL context.
#define GL_GLEXT_PROTOTYPES 1
#include "driver/live/notice.h"

#include "driver/live/live_state.h"
#include "driver/live/overlay.h"
#include "effects/fx_common.h"
#include "graphics/font.h"
#include "platform/clock.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

namespace canopy {

namespace {

constexpr float kNoticeText = 20; // glyph height, window pixels
constexpr float kNoticeMargin = 12;

canopy::NoticeState& notice = canopy::live.notice;

bool fontUsable() {
    return demoFont && demoFont->texture && demoFont->texture->width > 0 &&
           std::any_of(std::begin(demoFont->widths), std::end(demoFont->widths),
                       [](int w) { return w > 0; });
}

} // namespace

void showNotice() {
    notice.shownAt = canopy::readUnpausedClock();
}

bool noticeShown(double now) {
    return now >= notice.shownAt && now - notice.shownAt < kNoticeSeconds;
}

std::string noticeText(double t, double speed, bool muted) {
    std::string text = formatDemoTime(static_cast<float>(t));
    if (speed != 1.0) {
        char s[32];
        std::snprintf(s, sizeof s, "  speed %g", speed);
        text += s;
    }
    if (muted)
        text += "  muted";
    return text;
}

void drawNotice(double t, int width, int height) {
    if (overlayShown() || !noticeShown(canopy::readUnpausedClock()) || !fontUsable() ||
        width <= 0 || height <= 0)
        return;
    const std::string text = noticeText(t, live.transport.speed, live.transport.muted);

    GLint drawFramebuffer = 0, matrixMode = 0, minFilter = GL_LINEAR;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT |
                 GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    float textWidth = 0;
    for (char c : text)
        textWidth += fontGlyph(*demoFont, static_cast<unsigned char>(c)).width * kNoticeText;
    const float x = kNoticeMargin, y = static_cast<float>(height) - kNoticeMargin - kNoticeText;

    // A dark strip under the text keeps it readable on any picture.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(x - 4, y - 4);
    glVertex2f(x + textWidth + 4, y - 4);
    glVertex2f(x + textWidth + 4, y + kNoticeText + 3);
    glVertex2f(x - 4, y + kNoticeText + 3);
    glEnd();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    demoFont->texture->bind();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    float at = x;
    for (char c : text) {
        const FontGlyph g = fontGlyph(*demoFont, static_cast<unsigned char>(c));
        const float w = g.width * kNoticeText;
        glTexCoord2f(g.u, g.v + g.dv);
        glVertex2f(at, y);
        glTexCoord2f(g.u + g.du, g.v + g.dv);
        glVertex2f(at + w, y);
        glTexCoord2f(g.u + g.du, g.v);
        glVertex2f(at + w, y + kNoticeText);
        glTexCoord2f(g.u, g.v);
        glVertex2f(at, y + kNoticeText);
        at += w;
    }
    glEnd();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode));
    glPopAttrib();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
}

} // namespace canopy
