// The overlay's drawing: its layout through the window painter, in the text
// face at the window's size, looked for once (and any problem said once).
// Needs a current GL context.
#include "driver/live/overlay.h"

#include "driver/live/display_options.h"
#include "driver/live/live_state.h"
#include "driver/live/window_painter.h"
#include "graphics/text_face.h"
#include "platform/report.h"

#include <algorithm>
#include <cmath>

namespace canopy {

namespace {

canopy::OverlayState& overlay = canopy::live.overlay;

// Text needs the text face; says once why not.
bool checkFont() {
    if (overlay.fontChecked)
        return overlay.fontUsable;
    overlay.fontChecked = true;
    std::string problem;
    overlay.fontUsable = fontUsable(&problem);
    if (!overlay.fontUsable)
        canopy::report("%s; the overlay draws without text", problem.c_str());
    return overlay.fontUsable;
}

PaintColour inkColour(OverlayInk ink) {
    switch (ink) {
    case OverlayInk::Text:
    case OverlayInk::Level:
        break;
    case OverlayInk::Dim:
        return {0.72f, 0.74f, 0.78f};
    case OverlayInk::Notice:
        return {1, 0.85f, 0.1f};
    }
    return {1, 1, 1};
}

void fill(WindowPainter& paint, const OverlayRect& r, const PaintColour& colour) {
    paint.fill(r.x, r.y, r.width, r.height, colour);
}

} // namespace

OverlayFont overlayFont(int windowWidth, int windowHeight) {
    OverlayFont font;
    const TextFace* face = textFace(overlayTextSize(windowWidth, windowHeight));
    if (!face)
        return font;
    font.size = face->pixels();
    font.lineHeight = face->lineHeight();
    for (int code = 0; code < 256; ++code)
        font.advances[code] = face->glyph(static_cast<unsigned char>(code)).advance;
    return font;
}

void showOverlay(bool on) {
    overlay.visible = on;
}

bool overlayShown() {
    return overlay.visible;
}

void drawOverlay(const OverlayReadout& r, const PictureBox& box) {
    if (box.width <= 0 || box.height <= 0)
        return; // a minimised window has nothing to draw on
    const OverlayFont font = checkFont() ? overlayFont(box.width, box.height) : OverlayFont{};
    const bool withText = font.size > 0;
    const OverlayLayout layout = layOutOverlay(r, font, box.width, box.height);

    WindowPainter paint(box);
    // Clipped to the panel, so nothing outside it can change.
    const OverlayRect& p = layout.panel;
    paint.clip(p.x, p.y, p.width, p.height);

    // An opaque dark ground under each row keeps the text readable on any
    // picture; opaque, since blending every pixel of it costs on a software
    // renderer.
    for (const OverlayRect& g : layout.grounds)
        fill(paint, g, {0.06f, 0.06f, 0.07f});

    const float line = layout.line;
    if (layout.graph.shown) {
        // Frame times: one bar per frame, placed by its age; guides at 60 and 30 fps.
        const OverlayRect& g = layout.graph.box;
        fill(paint, g, {0.15f, 0.15f, 0.15f});
        const PaintColour guide{0.55f, 0.55f, 0.55f};
        fill(paint, {g.x, layout.graph.guide60Y, g.width, line}, guide);
        fill(paint, {g.x, layout.graph.guide30Y, g.width, line}, guide);
        for (size_t i = 0; i < r.frameMs.size(); ++i) {
            float x = std::floor(g.x + g.width * (1 - r.frameAge[i] / kOverlayFrameWindow));
            if (x < g.x)
                continue;
            float h = g.height * std::min(r.frameMs[i] / kOverlayGraphFullMs, 1.0f);
            const PaintColour slow{1, 0.3f, 0.25f}, fast{0.3f, 0.9f, 0.4f};
            fill(paint, {std::min(x, g.x + g.width - line), g.y + g.height - h, line, h},
                 r.frameMs[i] > 1000.0f / 30 ? slow : fast);
        }
    }

    // Trigger bands: the track, the magnitude, the threshold line across it.
    for (const OverlayBar& bar : layout.bars) {
        fill(paint, bar.track, {0.2f, 0.2f, 0.2f});
        fill(paint,
             {bar.track.x, bar.track.y, std::floor(bar.track.width * bar.fill), bar.track.height},
             bar.lit ? PaintColour{1, 0.85f, 0.1f} : PaintColour{0.45f, 0.5f, 0.6f});
        fill(
            paint,
            {bar.levelX, bar.track.y - 2 * line, std::max(line, 2.0f), bar.track.height + 4 * line},
            {1, 1, 1});
    }

    // Over the shapes, the face's own glyphs at the layout's size.
    if (withText)
        for (const OverlayText& t : layout.texts)
            paint.text(t.x, t.y, t.text, layout.textSize, inkColour(t.ink));
}

} // namespace canopy
