// The overlay (F1, or --overlay from the start): what is on screen and why, over
// the window's top-left corner. The demo time against the score's length, the
// section, PAUSED, the next mark of the score, loop, speed and mute when they
// apply, the seed, where the sound goes and its latency; the frame rate with a
// graph of the last 2 s of frame times and labelled 60 and 30 fps guides; the
// three trigger bands as labelled bars with their values and labelled
// thresholds (lit on the frames they fire); the effects drawn, by the names the
// README uses; a line of news (a reload) when there is one; one line of key
// help, or with `?` the full key list.
//
// It is drawn on the window at the window's own resolution, after the picture is
// scaled into it, in its own text face (DejaVu Sans, window_painter.h) rendered
// at a size that follows the window (overlayTextSize), so it stays crisp and
// takes under a third of the window whatever its size; a small window shows the rows
// that fit, whole, the key help always. Every GL state it touches is restored,
// and it draws nothing outside its panel. Without the face it draws the bars
// and the graph only, after one line saying why.
//
// What it shows is read into plain data (overlay_readout.h: readOverlay) and
// laid out into window pixels (overlay_layout.h: layOutOverlay), so both are
// tested without GL; overlay.cpp draws the layout through the window painter
// (window_painter.h). Needs a current GL context for drawing.
#pragma once

#include "driver/live/overlay_layout.h"
#include "driver/live/overlay_readout.h"

namespace canopy {

struct PictureBox;

// The layout's view of the text face at the size a window of that size gets;
// no text (size 0) without the face. Needs a current GL context.
OverlayFont overlayFont(int windowWidth, int windowHeight);

void showOverlay(bool shown);
bool overlayShown();

// Draws the readout over `window`, the framebuffer's rectangle (the viewport),
// into the framebuffer bound; nothing outside its panel changes.
void drawOverlay(const OverlayReadout& readout, const PictureBox& window);

} // namespace canopy
