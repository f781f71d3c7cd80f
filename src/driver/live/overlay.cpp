// The overlay: the readout taken from the score and the frame times, and its
// drawing in picture pixels with the bitmap font.
// Needs a current GL context.
#include "driver/live/overlay.h"

#include "facts/data_files.h"
#include "facts/score.h"

#include "driver/live/live_state.h"
#include "driver/live/reload.h"
#include "driver/live/transport.h"
#include "driver/score/schedule.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "graphics/font.h"
#include "platform/clock.h"
#include "platform/report.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

namespace canopy {

namespace {

using namespace canopy::score;

constexpr float kFrameWindow = 2.0f;  // seconds of frame times kept and drawn
constexpr float kGraphFullMs = 50.0f; // frame time at the top of the graph

// [SECTION] Layout, picture pixels from the lower-left corner
constexpr float kPanelX = 8, kPanelTop = 592, kPanelWidth = 300, kPanelHeight = 170;
constexpr float kPad = 8;
constexpr float kText = 14; // glyph height
constexpr float kLine1 = kPanelTop - kPad - kText;
constexpr float kLine2 = kLine1 - 20;
constexpr float kGraphX = kPanelX + 96, kGraphY = kLine2 - 4, kGraphWidth = 196, kGraphHeight = 22;
constexpr float kBandLabelX = kPanelX + kPad;
constexpr float kBandX = kPanelX + 48, kBandWidth = 200, kBandHeight = 12, kBandGap = 6;
constexpr float kBandTop = kGraphY - 10;
constexpr float kReloadY = kPanelTop - kPanelHeight + kPad; // the last reload, at the bottom
constexpr float kEffectsY = kReloadY + kText + 4;           // the lower of two lines
constexpr float kEffectsWidth = kPanelWidth - 2 * kPad;

canopy::OverlayState& overlay = canopy::live.overlay;

// The font draws text only with its picture and its widths; says once why not.
bool checkFont() {
    if (overlay.fontChecked)
        return overlay.fontUsable;
    overlay.fontChecked = true;
    if (!demoFont || !demoFont->texture || demoFont->texture->width == 0) {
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

// A filled rectangle, inside a glBegin(GL_QUADS) that the caller opened: every
// shape of the overlay goes to the GL in one draw (lines are one pixel wide
// rectangles), since each draw call has a fixed cost on a software renderer.
void rect(float x, float y, float w, float h) {
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
}

// Width of a line of text in picture pixels, kText high.
float textWidth(const std::string& text) {
    float w = 0;
    for (char c : text)
        w += canopy::fontGlyph(*demoFont, static_cast<unsigned char>(c)).width * kText;
    return w;
}

// One line of text in the font's glyphs, lower-left corner at picture pixel
// (x, y), kText high: the quads and texture coordinates Font::print draws
// (canopy::fontGlyph), placed here instead of by a translation per glyph, so all
// the overlay's text goes to the GL between one glBegin and glEnd. Print's draw
// call per glyph made the text alone cost milliseconds on a software renderer.
void glyphQuads(float x, float y, const char* s) {
    for (const char* p = s; *p; ++p) {
        const canopy::FontGlyph g = canopy::fontGlyph(*demoFont, static_cast<unsigned char>(*p));
        float w = g.width * kText;
        glTexCoord2f(g.u, g.v + g.dv);
        glVertex2f(x, y);
        glTexCoord2f(g.u + g.du, g.v + g.dv);
        glVertex2f(x + w, y);
        glTexCoord2f(g.u + g.du, g.v);
        glVertex2f(x + w, y + kText);
        glTexCoord2f(g.u, g.v);
        glVertex2f(x, y + kText);
        x += w;
    }
}

// The effects' names in at most two lines that fit the panel, cut at spaces.
std::vector<std::string> wrapEffects(const std::string& names) {
    std::vector<std::string> lines(1);
    float width = 0;
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find(' ', at);
        if (end == std::string::npos)
            end = names.size();
        std::string word = names.substr(at, end - at);
        float w = 0;
        for (char c : " " + word)
            w += canopy::fontGlyph(*demoFont, static_cast<unsigned char>(c)).width * kText;
        if (!lines.back().empty() && width + w > kEffectsWidth && lines.size() < 2) {
            lines.emplace_back();
            width = 0;
        }
        if (!lines.back().empty())
            lines.back() += ' ';
        else
            w -= canopy::fontGlyph(*demoFont, ' ').width * kText;
        lines.back() += word;
        width += w;
        at = end + 1;
    }
    return lines;
}

} // namespace

void showOverlay(bool on) {
    overlay.visible = on;
}

bool overlayShown() {
    return overlay.visible;
}

void noteFrameTime(double seconds) {
    if (!overlay.frameStarts.empty() && seconds < overlay.frameStarts.back())
        overlay.frameStarts.clear(); // a clock set back (a test): start the record over
    overlay.frameStarts.push_back(seconds);
    // One older than the window, so the oldest frame inside it has a length.
    while (overlay.frameStarts.size() > 2 && seconds - overlay.frameStarts[1] > kFrameWindow)
        overlay.frameStarts.pop_front();
}

std::string formatDemoTime(float t) {
    long centis = std::lround(std::max(0.0, static_cast<double>(t)) * 100.0);
    char s[32];
    std::snprintf(s, sizeof s, "%02ld:%02ld.%02ld", centis / 6000, centis / 100 % 60, centis % 100);
    return s;
}

const char* sectionAt(float t) {
    if (t > kCreditsFrom)
        return "credits";
    if (t > kFadeFrom)
        return "fade";
    return "main sequence";
}

OverlayReadout readOverlay(float t) {
    OverlayReadout r;
    r.time = formatDemoTime(t);
    r.section = sectionAt(t);
    r.paused = demoPaused();
    r.framesPerSecond = 0;
    if (overlay.frameStarts.size() >= 2) {
        double newest = overlay.frameStarts.back();
        double span = newest - overlay.frameStarts.front();
        if (span > 0)
            r.framesPerSecond = static_cast<float>((overlay.frameStarts.size() - 1) / span);
        for (size_t i = 1; i < overlay.frameStarts.size(); ++i) {
            r.frameMs.push_back(
                static_cast<float>((overlay.frameStarts[i] - overlay.frameStarts[i - 1]) * 1000));
            r.frameAge.push_back(static_cast<float>(newest - overlay.frameStarts[i]));
        }
    }
    for (int i = 0; i < 3; ++i) {
        const TriggerBand& b = kTriggerBands[i];
        float v = spectrum ? spectrum[b.band] : 0.0f;
        r.bands[i] = {b.band, b.level, v, v > b.level};
    }
    std::string& e = r.effects;
    auto add = [&e](const char* name) {
        if (!e.empty())
            e += ' ';
        e += name;
    };
    if (t > kCreditsFrom) {
        if (creditsStarted)
            add("credits");
    } else {
        if (scoreAmbient.active)
            add(scoreAmbient.morphing ? "ambient(morph)" : "ambient");
        if (t > kCirclesFrom) {
            if (scoreCircles[0].active)
                add("discs-1");
            if (scoreCircles[1].active)
                add("discs-2");
        }
        if (scoreGradients[0].active)
            add("shadow-1");
        if (scoreGradients[1].active)
            add("shadow-2");
        add("trees");
        if (scoreNoise.active)
            add("grain");
        if (scoreFlash.active)
            add("flash");
        if (t > kFadeFrom)
            add("fade");
    }
    return r;
}

OverlayRect overlayPanel() {
    return {kPanelX, kPanelTop - kPanelHeight, kPanelWidth, kPanelHeight};
}

OverlayRect overlayBandBar(int i) {
    return {kBandX, kBandTop - kBandHeight - static_cast<float>(i) * (kBandHeight + kBandGap),
            kBandWidth, kBandHeight};
}

void drawOverlay(const OverlayReadout& r, const Viewport& box) {
    // Fixed-function state set below and restored at the end: enables (scissor,
    // texture, lighting, depth, cull, fog, alpha test, blend), blend function,
    // scissor box, viewport, polygon mode, current colour, texture binding and
    // environment, both matrices and the matrix mode.
    bool withText = checkFont();

    // The attribute groups that hold that state, saved here and given back at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT |
                 GL_VIEWPORT_BIT | GL_TEXTURE_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT);
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kPictureWidth, 0, kPictureHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(box.x, box.y, box.width, box.height);
    // Clipped to the panel, so nothing outside it can change.
    const OverlayRect panel = overlayPanel();
    float toX = static_cast<float>(box.width) / kPictureWidth;
    float toY = static_cast<float>(box.height) / kPictureHeight;
    glEnable(GL_SCISSOR_TEST);
    glScissor(box.x + static_cast<GLint>(std::floor(panel.x * toX)),
              box.y + static_cast<GLint>(std::floor(panel.y * toY)),
              static_cast<GLsizei>(std::ceil(panel.width * toX)),
              static_cast<GLsizei>(std::ceil(panel.height * toY)));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);

    // No ground under the whole panel: on a software renderer every pixel filled
    // costs, so only the bars, the graph and the text are drawn, the text on an
    // opaque dark strip of its own size that keeps it readable on any picture.
    struct TextLine {
        float x, y;
        std::string text;
    };
    std::vector<TextLine> text;
    if (withText) {
        char s[160];
        std::snprintf(s, sizeof s, "%s  %s%s", r.time.c_str(), r.section,
                      r.paused ? "  PAUSED" : "");
        text.push_back({kPanelX + kPad, kLine1, s});
        std::snprintf(s, sizeof s, "%.0f fps", static_cast<double>(r.framesPerSecond));
        text.push_back({kPanelX + kPad, kLine2, s});
        for (int i = 0; i < 3; ++i)
            text.push_back({kBandLabelX, overlayBandBar(i).y, std::to_string(r.bands[i].band)});
        std::vector<std::string> lines = wrapEffects(r.effects);
        for (size_t i = 0; i < lines.size(); ++i)
            text.push_back(
                {kPanelX + kPad, kEffectsY + (lines.size() - 1 - i) * (kText + 4), lines[i]});
        std::string reload = reloadStatusText(canopy::readWallClock());
        if (!reload.empty())
            text.push_back({kPanelX + kPad, kReloadY, reload});
    }

    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 1);
    for (const TextLine& line : text)
        rect(line.x - 2, line.y - 2, textWidth(line.text) + 4, kText + 3);

    // Frame times: one bar per frame, placed by its age; guides at 60 and 30 fps.
    glColor4f(0.15f, 0.15f, 0.15f, 1);
    rect(kGraphX, kGraphY, kGraphWidth, kGraphHeight);
    glColor4f(0.45f, 0.45f, 0.45f, 1);
    for (float ms : {1000.0f / 60, 1000.0f / 30})
        rect(kGraphX, std::floor(kGraphY + kGraphHeight * ms / kGraphFullMs), kGraphWidth, 1);
    for (size_t i = 0; i < r.frameMs.size(); ++i) {
        float x = std::floor(kGraphX + kGraphWidth * (1 - r.frameAge[i] / kFrameWindow));
        if (x < kGraphX)
            continue;
        float h = kGraphHeight * std::min(r.frameMs[i] / kGraphFullMs, 1.0f);
        if (r.frameMs[i] > 1000.0f / 30)
            glColor4f(1, 0.3f, 0.25f, 1);
        else
            glColor4f(0.3f, 0.9f, 0.4f, 1);
        rect(std::min(x, kGraphX + kGraphWidth - 1), kGraphY, 1, h);
    }

    // Trigger bands: the track, the magnitude, the threshold line.
    for (int i = 0; i < 3; ++i) {
        const OverlayBand& b = r.bands[i];
        OverlayRect bar = overlayBandBar(i);
        glColor4f(0.2f, 0.2f, 0.2f, 1);
        rect(bar.x, bar.y, bar.width, bar.height);
        float fill = std::clamp(b.value / kOverlayFullScale, 0.0f, 1.0f);
        if (b.lit)
            glColor4f(1, 0.85f, 0.1f, 1);
        else
            glColor4f(0.45f, 0.5f, 0.6f, 1);
        rect(bar.x, bar.y, bar.width * fill, bar.height);
        // The whole pixel the level falls in.
        float at = std::floor(bar.x + bar.width * std::min(b.level / kOverlayFullScale, 1.0f));
        glColor4f(1, 1, 1, 1);
        rect(at, bar.y - 2, 1, bar.height + 4);
    }
    glEnd();

    if (withText) {
        // As print sets it: blended, textured with the font, colour from the current one.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        demoFont->texture->bind();
        // Plain linear filtering for this small text: mipmapped sampling costs several
        // times as much per pixel. The font's own filter is put back below.
        GLint minFilter = GL_LINEAR;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        for (const TextLine& line : text)
            glyphQuads(line.x, line.y, line.text.c_str());
        glEnd();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    }

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode));
    glPopAttrib();
}

} // namespace canopy
