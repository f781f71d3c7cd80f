// The trigger plot of `canopy-inspect triggers --plot`: one panel per traced
// band over the whole piece, each pixel column showing the range of the frames
// it covers (the part over the band's level in orange), the level as a red
// line, a time axis in seconds, the score's marks from facts/cues.h and a
// legend. Drawn with Cairo into a PNG (opaque RGB) or an SVG file.
// Needs Cairo, fontconfig and the DejaVu faces (any sans face will do).
#pragma once

#include "common/trigger_report.h"

#include <cairo.h>

#include <string>

namespace canopy::tools {

enum class PlotFormat { Png, Svg };

// The format a plot file's extension asks for: ".png" or ".svg", in any case.
// False for anything else.
bool plotFormatFor(const std::string& path, PlotFormat& format);

// One entry of the legend: its swatch's left edge and its text's baseline.
struct LegendPlace {
    double x;
    double baseline;
};

// Where things go, in pixels (PNG) or points (SVG); y grows downwards. The
// legend's entries run in rows under the title, as many as the width needs, and
// the panels start below them.
struct PlotLayout {
    static constexpr int kLeft = 64, kRight = 24, kPanel = 200, kGap = 40, kBottom = 52;
    // The legend's first baseline and the step to the next row.
    static constexpr int kLegendBaseline = 46, kLegendRow = 18;
    static constexpr int kLegendEntries = 4;
    double seconds = 1.0; // the time across the plot
    int plotWidth = 600;  // of the panels' data area
    LegendPlace legend[kLegendEntries] = {};
    int legendRows = 1;
    int top = 92; // of the first panel's data area

    // Measures the legend's words with the plot's font.
    explicit PlotLayout(const TriggerTrace& trace);
    int width() const { return kLeft + plotWidth + kRight; }
    int height() const { return top + static_cast<int>(kTracedBands) * (kPanel + kGap) + kBottom; }
    // The left edge of the column showing time t.
    double x(double t) const { return kLeft + t / seconds * plotWidth; }
    // Top of panel k's data area, and the height of value v in it (values
    // above three times the band's level are drawn at the top).
    int panelTop(std::size_t k) const { return top + static_cast<int>(k) * (kPanel + kGap); }
    double y(std::size_t k, float v) const;
    // Baseline of the score's mark labels, which alternate between two rows.
    int markBaseline(std::size_t m) const { return top - 28 + static_cast<int>(m % 2) * 12; }
};

// Draws the plot into `cr`, which covers at least layout.width() x height().
// `title` (the file's name, say) heads it.
void drawTriggerPlot(cairo_t* cr, const TriggerTrace& trace, const std::string& title);

// Draws and writes the plot to `path`, in the format its extension asks for,
// atomically. False with a one-line reason in `error`.
bool writeTriggerPlot(const std::string& path, const TriggerTrace& trace, const std::string& title,
                      std::string& error);

} // namespace canopy::tools
