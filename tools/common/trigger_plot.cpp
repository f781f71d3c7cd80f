// The trigger plot drawn with Cairo; every band, level and mark comes from
// facts/cues.h through the trigger report.
#include "common/trigger_plot.h"

#include "common/canvas.h"
#include "common/fonts.h"
#include "common/format.h"
#include "media/png_file.h"
#include "platform/atomic_file.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace canopy::tools {

namespace {

// Draws a trigger trace as one panel per band and saves the picture as PNG or SVG.
// writeTriggerPlot picks the format from the path, sizes a surface with a PlotLayout and passes
// its cairo context to drawTriggerPlot. That builds the same layout again from the same trace,
// then paints background, title, legend, panels, axis and marks, so later parts lie over earlier
// ones. Text has to be measured with the plot's font before anything is placed, because the
// legend's row count decides where the panels start. Drawing helpers return no errors; the writer
// checks for them once drawing is done.
struct Colour {
    double r, g, b;
};
constexpr Colour rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

const Colour kBackground = rgb(250, 250, 247), kInk = rgb(40, 40, 40), kGrid = rgb(222, 222, 216),
             kMark = rgb(120, 120, 200), kOver = rgb(220, 90, 30), kLevel = rgb(200, 30, 30);
// Indexed by the same k as score::kTriggerBands and the trace's bands, so the order must follow
// theirs.
const Colour kBandColour[kTracedBands] = {rgb(40, 110, 170), rgb(60, 140, 80), rgb(130, 80, 160)};
constexpr double kTextSize = 13.0;

void setColour(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, Colour c) {
    setColour(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Text with its baseline at y, starting at x (or ending there when `alignRight`,
// or centred on it when `centre`); returns its width.
double text(cairo_t* cr, double x, double y, const std::string& s, Colour c,
            bool alignRight = false, bool centre = false) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // alignRight is tested first, so it wins if both flags are set.
    if (alignRight)
        x -= e.x_advance;
    else if (centre)
        x -= e.x_advance / 2.0;
    setColour(cr, c);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
    return e.x_advance;
}

// A vertical dashed line one unit wide.
void dashedLine(cairo_t* cr, double x, double y0, double y1, Colour c) {
    const double dash[] = {3.0, 3.0};
    // The save and restore keep the dash pattern and line width from leaking into later strokes.
    cairo_save(cr);
    setColour(cr, c);
    cairo_set_line_width(cr, 1.0);
    cairo_set_dash(cr, dash, 2, 0.0);
    // The half unit centres the line on a pixel column: x = 100.7 is stroked at 100.5 and fills
    // 100 to 101 instead of half-covering two columns.
    cairo_move_to(cr, std::floor(x) + 0.5, y0);
    cairo_line_to(cr, std::floor(x) + 0.5, y1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Seconds between labelled ticks: the first step that leaves 40 units per label.
int tickStep(const PlotLayout& layout) {
    // The layout gives at least about 9 units a second. At 9, steps of 1 and 2 s span 9 and 18
    // units and are refused, and 5 s spans 45 and is taken; a short piece stretched to the minimum
    // width can use a smaller step.
    for (int step : {1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1800, 3600})
        if (layout.x(step) - layout.x(0) >= 40.0)
            return step;
    return 7200;
}

struct Mark {
    float time;
    const char* name;
};
// Kept in time order: the position in this array picks the label's row through markBaseline, so
// neighbouring marks land on different rows.
const Mark kMarks[] = {{score::kCirclesFrom, "circles"},
                       {score::kFadeFrom, "fade"},
                       {score::kCreditsFrom, "credits"},
                       {score::kEndAfter, "end"}};

// The legend's entries in order: a swatch kSwatch wide, then its words.
constexpr double kSwatch = 20.0, kEntryGap = 16.0;
// The order is shared with the switch in drawLegend, which paints the swatch for each index, and
// with the places the PlotLayout constructor measures from these words.
const char* const kLegendWords[PlotLayout::kLegendEntries] = {
    "a band's values (their range in each column)", "over the level: an accent", "the level",
    "the score's marks (s)"};

void drawLegend(cairo_t* cr, const PlotLayout& layout) {
    for (int i = 0; i < PlotLayout::kLegendEntries; ++i) {
        const double x = layout.legend[i].x, y = layout.legend[i].baseline;
        switch (i) {
        case 0:
            // The bars are 5 wide and side by side; three of them take 15 units, which stays
            // inside kSwatch.
            for (std::size_t k = 0; k < kTracedBands; ++k)
                fillRect(cr, x + 5.0 * k, y - 9, 5, 10, kBandColour[k]);
            break;
        case 1:
            fillRect(cr, x, y - 9, 14, 10, kOver);
            break;
        case 2:
            fillRect(cr, x, y - 5, 14, 2, kLevel);
            break;
        default:
            dashedLine(cr, x + 6, y - 10, y + 2, kMark);
            break;
        }
        text(cr, x + kSwatch, y, kLegendWords[i], kInk);
    }
}

// The plot's face on `cr`, kept open by `face`.
void usePlotFont(cairo_t* cr, FontFace& face) {
    // The reason for a failed open is dropped: the plot then goes on with the fallback face and
    // the caller isn't told.
    std::string error;
    if (face.open("DejaVu Sans", false, error))
        cairo_set_font_face(cr, face.face());
    else // any sans face beats no labels
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The layout's measuring and the real drawing both come through here, so the widths that
    // wrapped the legend match the text drawn later.
    cairo_set_font_size(cr, kTextSize);
    setTextOptions(cr);
}

double textWidth(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

// `s` cut from the front with "..." until it fits in `room`.
std::string fitFromFront(cairo_t* cr, const std::string& s, double room) {
    if (textWidth(cr, s) <= room)
        return s;
    // Cuts one more character each time and measures again, so the first result that fits is the
    // longest one: "take.wav" is tried as "...ake.wav", then "...ke.wav".
    for (std::size_t cut = 1; cut < s.size(); ++cut) {
        // Never inside a UTF-8 sequence.
        if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            continue;
        const std::string shorter = "..." + s.substr(cut);
        if (textWidth(cr, shorter) <= room)
            return shorter;
    }
    // Returned even if the dots themselves are wider than the room.
    return "...";
}

void drawPanel(cairo_t* cr, const PlotLayout& layout, const TriggerTrace& trace, std::size_t k,
               int step) {
    const score::TriggerBand& band = score::kTriggerBands[k];
    const int top = layout.panelTop(k), bottom = top + PlotLayout::kPanel;
    const double left = PlotLayout::kLeft, right = left + layout.plotWidth;
    for (int s = 0; s <= static_cast<int>(layout.seconds); s += step)
        fillRect(cr, std::floor(layout.x(s)), top, 1, PlotLayout::kPanel, kGrid);
    // The panel's scale ends at three times the level, so these lines sit at one third, two thirds
    // and the top. The first is later covered by the red level line.
    for (int multiple = 1; multiple <= 3; ++multiple) {
        const float v = band.level * multiple;
        fillRect(cr, left, layout.y(k, v), layout.plotWidth, 1, kGrid);
        text(cr, left - 8, layout.y(k, v) + 5, format("%.2f", static_cast<double>(v)), kInk, true);
    }
    // Each column shows the range of the frames it covers; the part over the
    // level in orange.
    const auto& v = trace.bands[k];
    // Rectangles only collect in the path until the fill at the end of a pass, so each pass is one
    // fill in one colour. The band's colour must go first, or it would hide the orange.
    for (int pass = 0; pass < 2; ++pass) {
        for (int x = 0; x < layout.plotWidth; ++x) {
            const size_t f0 =
                static_cast<size_t>(x * layout.seconds / layout.plotWidth * kTraceFps);
            // The added 1 takes in the frame where the next column begins, so neighbouring columns
            // share a frame and the trace has no gaps between them.
            const size_t f1 = std::min(
                v.size(),
                static_cast<size_t>((x + 1) * layout.seconds / layout.plotWidth * kTraceFps) + 1);
            // Happens when a very short trace is stretched to the one-second minimum: with a
            // single frame, columns that start at frame 1 or later have nothing to show.
            if (f0 >= f1)
                continue;
            const float hi = *std::max_element(v.begin() + f0, v.begin() + f1);
            const float lo = *std::min_element(v.begin() + f0, v.begin() + f1);
            // y grows downwards, so hi gives the upper edge. The extra unit keeps a column visible
            // when hi and lo are equal.
            if (pass == 0)
                cairo_rectangle(cr, left + x, layout.y(k, hi), 1,
                                layout.y(k, lo) + 1 - layout.y(k, hi));
            else if (hi > band.level)
                cairo_rectangle(cr, left + x, layout.y(k, hi), 1,
                                layout.y(k, band.level) - layout.y(k, hi));
        }
        setColour(cr, pass == 0 ? kBandColour[k] : kOver);
        cairo_fill(cr);
    }
    // Drawn after the values so that they can't cover the level.
    fillRect(cr, left, layout.y(k, band.level), layout.plotWidth, 2, kLevel);
    fillRect(cr, left, bottom, right - left, 1, kInk);
    text(cr, left + 4, top - 8, bandLabel(k) + ": " + band.role, kInk);
}

} // namespace

bool plotFormatFor(const std::string& path, PlotFormat& format) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "out.d/plot" has no
    // extension. On false, `format` is left unchanged.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    // tolower needs a value in unsigned char's range; a negative char passed directly would be
    // undefined behaviour.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png")
        format = PlotFormat::Png;
    else if (extension == "svg")
        format = PlotFormat::Svg;
    else
        return false;
    return true;
}

// n frames span n - 1 intervals, and the one-second minimum keeps x() from dividing by zero.
// plotWidth is computed from seconds, so seconds must stay declared before it. A 200 s piece gets
// 1800 units, a 30 s one the minimum of 600.
PlotLayout::PlotLayout(const TriggerTrace& trace)
    : seconds(std::max(1.0, (static_cast<double>(trace.frames()) - 1.0) / kTraceFps)),
      plotWidth(std::max(600, static_cast<int>(seconds * 9.0))) {
    // The entries flow left to right over the panels' width, a new row when the
    // next would pass it: a short piece's narrow plot takes two rows.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    FontFace face;
    usePlotFont(cr, face);
    const double right = kLeft + plotWidth;
    double x = kLeft;
    int row = 0;
    for (int i = 0; i < kLegendEntries; ++i) {
        const double entry = kSwatch + textWidth(cr, kLegendWords[i]);
        // The first test keeps an entry wider than the whole plot at the start of its row instead
        // of leaving an empty row above it.
        if (x > kLeft && x + entry > right) {
            x = kLeft;
            ++row;
        }
        legend[i] = {x, static_cast<double>(kLegendBaseline + row * kLegendRow)};
        x += entry + kEntryGap;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    legendRows = row + 1;
    // The default top already has room for one row: two rows move it from 92 to 110.
    top += row * kLegendRow;
}

// The local `top` is the largest value shown, not the member. Values outside 0 to three times the
// level are clamped to the panel's edges; twice the level is drawn 133 of the panel's 200 units
// up.
double PlotLayout::y(std::size_t k, float v) const {
    const float top = score::kTriggerBands[k].level * 3.0f;
    const float shown = std::clamp(v, 0.0f, top);
    return panelTop(k) + kPanel - std::floor(static_cast<double>(shown / top) * kPanel);
}

void drawTriggerPlot(cairo_t* cr, const TriggerTrace& trace, const std::string& title) {
    const PlotLayout layout(trace);
    cairo_save(cr);
    fillRect(cr, 0, 0, layout.width(), layout.height(), kBackground);
    FontFace face;
    usePlotFont(cr, face);

    // A long file name loses its beginning rather than run off the picture.
    const std::string heading = "spectrum triggers of ";
    const double room = layout.width() - PlotLayout::kLeft - 4.0 - textWidth(cr, heading);
    text(cr, PlotLayout::kLeft, 22, heading + fitFromFront(cr, title, room), kInk);
    drawLegend(cr, layout);
    // Panels and axis share this step, so each label stands under its grid line.
    const int step = tickStep(layout);
    for (std::size_t k = 0; k < kTracedBands; ++k)
        drawPanel(cr, layout, trace, k, step);

    // The time axis under the last panel.
    const int axis = layout.panelTop(kTracedBands - 1) + PlotLayout::kPanel;
    for (int s = 0; s <= static_cast<int>(layout.seconds); s += step) {
        fillRect(cr, std::floor(layout.x(s)), axis, 1, 5, kInk);
        text(cr, std::floor(layout.x(s)), axis + 18, std::to_string(s), kInk, false, true);
    }
    text(cr, PlotLayout::kLeft + layout.plotWidth / 2.0, axis + 38, "time (s)", kInk, false, true);

    // The score's marks down all panels, labelled above the first.
    for (std::size_t m = 0; m < std::size(kMarks); ++m) {
        const double t = static_cast<double>(kMarks[m].time);
        // A piece that ends before a mark doesn't show it. The index still advances, so the other
        // labels keep their rows.
        if (t > layout.seconds)
            continue;
        const double x = layout.x(t);
        // Through the panels, not across their titles.
        for (std::size_t k = 0; k < kTracedBands; ++k)
            dashedLine(cr, x, layout.panelTop(k), layout.panelTop(k) + PlotLayout::kPanel, kMark);
        // Right of its line, or left of it where the picture ends first.
        const std::string label = format("%g %s", t, kMarks[m].name);
        const bool fitsRight = std::floor(x) + 3 + textWidth(cr, label) <= layout.width() - 2;
        text(cr, fitsRight ? std::floor(x) + 3 : std::floor(x) - 2, layout.markBaseline(m), label,
             kMark, !fitsRight);
    }
    cairo_restore(cr);
}

namespace {

// Cairo may deliver the SVG in several pieces, so each is appended to the string passed as the
// closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool writeTriggerPlot(const std::string& path, const TriggerTrace& trace, const std::string& title,
                      std::string& error) {
    PlotFormat format;
    if (!plotFormatFor(path, format)) {
        error = "a plot is a .png or an .svg file";
        return false;
    }
    const PlotLayout layout(trace);
    if (format == PlotFormat::Png) {
        Canvas canvas(CAIRO_FORMAT_RGB24, layout.width(), layout.height());
        drawTriggerPlot(canvas.cr(), trace, title);
        if (!canvas.error().empty()) {
            error = "cannot draw the plot: " + canvas.error();
            return false;
        }
        return writePngFile(path, {layout.width(), layout.height(), 3, canvas.rgb()}, error);
    }
    std::string svg;
    cairo_surface_t* surface =
        cairo_svg_surface_create_for_stream(appendBytes, &svg, layout.width(), layout.height());
    cairo_t* cr = cairo_create(surface);
    drawTriggerPlot(cr, trace, title);
    // Read before cairo_destroy, since the context's status goes with it.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing sends the rest of the SVG to appendBytes; until then `svg` may be incomplete. The
    // surface's status is read afterwards so that an error in this last step is caught too.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the plot: ") + cairo_status_to_string(status);
        return false;
    }
    // Reached only with a complete drawing, so a failed one leaves an existing file untouched.
    return writeFileAtomically(path, svg, ExistingFile::Replace, error);
}

} // namespace canopy::tools
