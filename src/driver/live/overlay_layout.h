// The overlay's layout: its readout in rows of text, bars and the frame graph,
// placed in window pixels (origin at the top-left corner, y down) and fitted to
// the window's height, the least needed rows left out first. Plain data from
// plain data: needs no GL, and the font only as its cell size and advances.
#pragma once

#include "driver/live/overlay_readout.h"

#include <string>
#include <vector>

namespace canopy {

// What the layout needs of the font: the size of a glyph cell and the advances.
struct OverlayFont {
    int cell = 0;                // pixels of one glyph cell of the font's picture; 0: no font
    const int* widths = nullptr; // 256 advances, 1/32 of a cell
};

struct OverlayRect {
    float x, y, width, height;
};

enum class OverlayInk { Text, Dim, Notice, Level };

struct OverlayText {
    float x, y; // top-left corner of the first glyph cell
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
    int scale = 1;                    // glyph cells are drawn this many times their own size
    float glyphHeight = 0;            // pixels: the cell times the scale
    OverlayRect panel;                // nothing is drawn outside it
    std::vector<OverlayRect> grounds; // dark strips under each row
    std::vector<OverlayText> texts;   // empty without a font
    std::vector<OverlayBar> bars;
    OverlayGraph graph;
    int rowsLeftOut = 0; // rows that did not fit the window
};

// The whole multiple of the font's cell the text is drawn at in a window
// `windowHeight` pixels high: 1 up to about 30 lines of it, more above.
int overlayScale(int windowHeight, int cell);

// Width in pixels of `text` at `scale`.
float overlayTextWidth(const std::string& text, const OverlayFont& font, int scale);

// Where everything goes in a window of that size. Rows that do not fit the
// window's height are left out, the least needed first (the graph, the effects,
// the seed and sound, the bands from the last); the time and the key help stay.
OverlayLayout layOutOverlay(const OverlayReadout& readout, const OverlayFont& font, int windowWidth,
                            int windowHeight);

inline constexpr float kOverlayFullScale = 0.5f;    // magnitude at a full bar
inline constexpr float kOverlayGraphFullMs = 50.0f; // frame time at the top of the graph

} // namespace canopy
