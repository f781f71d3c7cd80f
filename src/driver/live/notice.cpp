// The notice line: when it is due, its text, and its drawing through the window
// painter. Needs a current GL context for drawing.
#include "driver/live/notice.h"

#include "driver/live/display_options.h"
#include "driver/live/live_state.h"
#include "driver/live/overlay.h"
#include "driver/live/window_painter.h"
#include "graphics/text_face.h"
#include "platform/clock.h"

#include <cmath>
#include <cstdio>

namespace canopy {

namespace {

constexpr float kNoticeScale = 1.4f; // the text's em against the overlay's

// Only the time of the request is kept. The text is made afresh at each draw, so the line follows
// the demo time while it is up.
canopy::NoticeState& notice = canopy::live.notice;

} // namespace

void showNotice() {
    notice.shownAt = canopy::readUnpausedClock();
    notice.fixedText.clear();
}

void showNoticeText(const std::string& text) {
    notice.shownAt = canopy::readUnpausedClock();
    notice.fixedText = text;
}

std::string noticeLine(double t) {
    if (!notice.fixedText.empty())
        return notice.fixedText;
    return noticeText(t, live.transport.speed, live.transport.muted);
}

bool noticeShown(double now) {
    // The end is exclusive: asked for at 10.0, the line is due at 10.0 and no longer at 11.0.
    return now >= notice.shownAt && now - notice.shownAt < kNoticeSeconds;
}

std::string noticeText(double t, double speed, bool muted) {
    std::string text = formatDemoTime(static_cast<float>(t));
    if (speed != 1.0) {
        char s[32];
        // %g drops trailing zeros, giving "0.5" or "2", and its longest output still fits the
        // buffer.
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
    const std::string text = noticeLine(t);
    // A little larger than the overlay's text, and sized with the window alike.
    const float size =
        std::round(kNoticeScale * static_cast<float>(overlayTextSize(width, height)));
    const TextFace* face = textFace(static_cast<int>(size));
    if (!face)
        return;
    WindowPainter paint({0, 0, width, height}, 0u);
    const float x = std::round(size / 2), y = std::round(size / 2);
    const float pad = std::round(size / 5);
    // A dark strip under the text keeps it readable on any picture.
    paint.fill(x - pad, y - pad, static_cast<float>(face->width(text)) + 2 * pad,
               static_cast<float>(face->lineHeight()) + 2 * pad, {0, 0, 0});
    paint.text(x, y, text, size, {1, 1, 1});
}

} // namespace canopy
