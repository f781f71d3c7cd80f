// The notice line: when it is due, its text, and its drawing through the window
// painter. Needs a current GL context for drawing.
#include "driver/live/notice.h"

#include "driver/live/display_options.h"
#include "driver/live/live_state.h"
#include "driver/live/overlay.h"
#include "driver/live/window_painter.h"
#include "platform/clock.h"

#include <cstdio>

namespace canopy {

namespace {

constexpr float kNoticeText = 20; // glyph height, window pixels
constexpr float kNoticeMargin = 12;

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
    const std::string text = noticeLine(t);
    WindowPainter paint({0, 0, width, height}, 0u);
    const float x = kNoticeMargin, y = kNoticeMargin;
    const float textWidth = WindowPainter::textWidth(text, kNoticeText);
    // A dark strip under the text keeps it readable on any picture.
    paint.fill(x - 4, y - 3, textWidth + 8, kNoticeText + 7, {0, 0, 0});
    paint.text(x, y, text, kNoticeText, {1, 1, 1});
}

} // namespace canopy
