// The small line shown for a second after a seek, a frame step, a speed change
// or a mute while the overlay is off: the demo time, and the speed and the mute
// when they apply ("01:23.45  speed 0.5  muted"); or, at the start of a --safe
// run, "safe mode". Drawn over the window at its
// own resolution after the picture is scaled, so it stays legible in a small
// window and never enters a screenshot. Needs a current GL context for drawing.
#pragma once

#include <string>

namespace canopy {

inline constexpr double kNoticeSeconds = 1.0; // how long the line stays (wall clock)

// Shows the line from now (canopy::readUnpausedClock) for kNoticeSeconds.
void showNotice();

// Shows `text` in place of the time line, from now for kNoticeSeconds (a later
// showNotice puts the time line back).
void showNoticeText(const std::string& text);

// What a --safe run shows as it starts.
inline constexpr const char* kSafeModeNotice = "safe mode";

// The line drawNotice draws at demo time t: the fixed text when one was asked
// for, else noticeText with the transport's speed and mute.
std::string noticeLine(double t);

// True while the line is due at wall-clock `now` seconds.
bool noticeShown(double now);

// The line at demo time t with the given speed and mute.
std::string noticeText(double t, double speed, bool muted);

// Draws the line in the top-left corner of the window's framebuffer of
// `width` x `height` pixels when it is due and the overlay is off; every GL
// state it touches is restored, the framebuffer binding included.
void drawNotice(double t, int width, int height);

} // namespace canopy
