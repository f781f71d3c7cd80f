// The overlay's layout: its readout in rows of text, bars and the frame graph,
// placed in window pixels (origin at the top-left corner, y down) and fitted to
// the window's height, the least needed rows left out first, always whole: a
// phrase is never cut, and what wraps onto a second row goes with its first.
// Plain data from plain data: needs no GL, and the text face only as its size,
// its line box and its advances.
#pragma once

#include "driver/live/overlay_readout.h"

#include <array>
#include <string>
#include <vector>

namespace canopy {

// What the layout needs of the text face (graphics/text_face.h) at one size.
struct OverlayFont {
    int size = 0;                    // the text's em, pixels; 0: no text
    int lineHeight = 0;              // a line box of text, pixels (at least the size)
    std::array<int, 256> advances{}; // whole-pixel advances, by Latin-1 code
};

struct OverlayRect {
    float x, y, width, height;
};

enum class OverlayInk { Text, Dim, Notice, Level };

struct OverlayText {
    float x, y; // top-left corner of its line box
    std::string text;
    OverlayInk ink;
};

struct OverlayBar {
    int band;          // index into the readout's bands
    OverlayRect track; // the whole bar
    float fill;        // 0..1 of the track, from the left
    float levelX;      // left edge of the threshold line
    bool lit;
};

struct OverlayGraph {
    bool shown = false;
    OverlayRect box;
    float guide60Y = 0, guide30Y = 0; // top edges of the 60 and 30 fps guide lines
};

struct OverlayLayout {
    float textSize = 0;               // the text's em, pixels (as the font's size)
    float glyphHeight = 0;            // pixels: a line box of text
    float line = 1;                   // pixels: the thickness of a guide line
    OverlayRect panel;                // nothing is drawn outside it
    std::vector<OverlayRect> grounds; // dark strips under each row
    std::vector<OverlayText> texts;   // empty without a font
    std::vector<OverlayBar> bars;
    OverlayGraph graph;
    int rowsLeftOut = 0; // rows that did not fit the window
};

// The text's em in pixels in a window of that size: a 43rd of the height of
// the largest 4:3 box in it, never below kOverlaySmallestText, so the whole
// readout, or the whole key list, takes under a third of the window.
int overlayTextSize(int windowWidth, int windowHeight);
inline constexpr int kOverlaySmallestText = 10; // pixels: legible on any screen

// Width in pixels of `text` in `font`.
float overlayTextWidth(const std::string& text, const OverlayFont& font);

// Where everything goes in a window of that size. Rows that do not fit the
// window's height are left out, the least needed first (the graph, the effects,
// the seed and sound, the bands from the last); the time and the key help stay.
OverlayLayout layOutOverlay(const OverlayReadout& readout, const OverlayFont& font, int windowWidth,
                            int windowHeight);

inline constexpr float kOverlayFullScale = 0.5f;    // magnitude at a full bar
inline constexpr float kOverlayGraphFullMs = 50.0f; // frame time at the top of the graph

} // namespace canopy
