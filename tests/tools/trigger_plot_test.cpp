// The trigger plot drawn in-process from a made-up trace and read back pixel by
// pixel: the levels, the accents in orange only where a band is over its level,
// the score's marks where the score puts them, the time axis, the legend inside
// the picture at any length; the PNG and SVG files; the choice of format by
// extension.
#include "common/canvas.h"
#include "common/trigger_plot.h"
#include "facts/cues.h"
#include "support/files.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using canopy_test::readFile;

namespace {

namespace tools = canopy::tools;
namespace score = canopy::score;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kLevelRed{200, 30, 30}, kOrange{220, 90, 30}, kMarkBlue{120, 120, 200};

// 20 s: band 0 over its level from 5 to 5.1 s, band 1 at half its level all
// along, band 2 over its level from 10 to 11 s.
tools::TriggerTrace madeUpTrace() {
    tools::TriggerTrace trace;
    const size_t frames = 20 * 60 + 1;
    for (size_t k = 0; k < tools::kTracedBands; ++k)
        trace.bands[k].assign(frames, 0.0f);
    auto set = [&](size_t k, double from, double to, float factor) {
        for (long i = std::lround(from * 60); i < std::lround(to * 60); ++i)
            trace.bands[k][static_cast<size_t>(i)] = score::kTriggerBands[k].level * factor;
    };
    set(0, 5.0, 5.1, 2.0f);
    set(1, 0.0, 20.0, 0.5f);
    set(2, 10.0, 11.0, 1.5f);
    return trace;
}

class Plot : public ::testing::Test {
  protected:
    Plot()
        : trace_(madeUpTrace()), layout_(trace_),
          canvas_(CAIRO_FORMAT_RGB24, layout_.width(), layout_.height()) {
        tools::drawTriggerPlot(canvas_.cr(), trace_, "made-up.mp3");
        pixels_ = canvas_.rgb();
    }
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &pixels_[(static_cast<size_t>(y) * layout_.width() + x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool dark(int x, int y) const {
        const Rgb c = at(x, y);
        return c.r + c.g + c.b < 3 * 128;
    }
    // How many pixels of colour c in the box [x0, x1) x [y0, y1).
    int count(Rgb c, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(x, y) == c;
        return n;
    }
    int column(double t) const { return static_cast<int>(std::floor(layout_.x(t))); }
    int anyDark(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += dark(x, y);
        return n;
    }

    tools::TriggerTrace trace_;
    tools::PlotLayout layout_;
    tools::Canvas canvas_;
    std::vector<std::uint8_t> pixels_;
};

TEST_F(Plot, LevelsAccentsAndMarksSitWhereTheTraceAndTheScoreSay) {
    ASSERT_EQ(canvas_.error(), "");
    ASSERT_EQ(layout_.seconds, 20.0);
    const int left = tools::PlotLayout::kLeft, right = left + layout_.plotWidth;
    for (size_t k = 0; k < tools::kTracedBands; ++k) {
        SCOPED_TRACE(k);
        const int top = layout_.panelTop(k), bottom = top + tools::PlotLayout::kPanel;
        // The level: two red rows across, crossed only by the dashed mark.
        const int level = static_cast<int>(layout_.y(k, score::kTriggerBands[k].level));
        EXPECT_GE(count(kLevelRed, left, level, right, level + 2), 2 * (layout_.plotWidth - 2));
        EXPECT_EQ(count(kLevelRed, left, top, right, level), 0);
        EXPECT_EQ(count(kLevelRed, left, level + 2, right, bottom), 0);
        // Orange only in the columns where the band is over its level.
        const int over = count(kOrange, left, top, right, bottom);
        if (k == 1) {
            EXPECT_EQ(over, 0);
            continue;
        }
        const double from = k == 0 ? 5.0 : 10.0, to = k == 0 ? 5.1 : 11.0;
        EXPECT_GT(over, 0);
        EXPECT_EQ(count(kOrange, column(from) - 1, top, column(to) + 2, bottom), over);
    }

    // Each mark of the score within the piece, dashed down through all panels;
    // none elsewhere in them.
    const int first = layout_.panelTop(0);
    const int axis = layout_.panelTop(tools::kTracedBands - 1) + tools::PlotLayout::kPanel;
    const int circles = column(score::kCirclesFrom);
    EXPECT_GT(count(kMarkBlue, circles, first, circles + 1, axis), (axis - first) / 3);
    EXPECT_EQ(count(kMarkBlue, left, first, right, axis),
              count(kMarkBlue, circles, first, circles + 1, axis));
    // Its label above the first panel.
    EXPECT_GT(count(kMarkBlue, circles + 2, 50, circles + 60, first), 5);
}

TEST_F(Plot, TimeAxisLegendAndTitleAreLabelled) {
    const int axis = layout_.panelTop(tools::kTracedBands - 1) + tools::PlotLayout::kPanel;
    // Ticks with numbers under them every 2 s here, none between.
    for (int s = 0; s <= 20; s += 2) {
        EXPECT_TRUE(dark(column(s), axis + 2)) << s;
        EXPECT_GT(anyDark(column(s) - 10, axis + 6, column(s) + 10, axis + 22), 4) << s;
    }
    EXPECT_FALSE(dark(column(1), axis + 2));
    EXPECT_EQ(anyDark(column(1) - 3, axis + 6, column(1) + 4, axis + 22), 0);
    // The axis caption, centred.
    const int centre = tools::PlotLayout::kLeft + layout_.plotWidth / 2;
    EXPECT_GT(anyDark(centre - 30, axis + 26, centre + 30, axis + 42), 20);
    // The legend's swatches, one per band, then its words; the title above.
    for (size_t k = 0; k < tools::kTracedBands; ++k)
        EXPECT_NE(at(tools::PlotLayout::kLeft + 5 * static_cast<int>(k) + 2, 42),
                  (Rgb{250, 250, 247}))
            << k;
    EXPECT_GT(anyDark(tools::PlotLayout::kLeft + 20, 34, tools::PlotLayout::kLeft + 200, 50), 50);
    EXPECT_GT(anyDark(tools::PlotLayout::kLeft, 8, tools::PlotLayout::kLeft + 200, 26), 50);
}

// However long the piece, the legend, the title and the marks' labels stay inside
// the picture: a short one's narrow plot puts the legend in two rows, above the
// marks' labels and the panels.
TEST(PlotLegend, StaysInsideThePictureWhateverTheLength) {
    struct Case {
        double seconds;
        int rows;
    } cases[] = {{8.0, 2}, {60.0, 2}, {178.0, 1}, {score::kEndAfter + 0.2, 1}, {600.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        tools::TriggerTrace trace;
        for (auto& band : trace.bands)
            band.assign(static_cast<size_t>(std::lround(c.seconds * 60)) + 1, 0.0f);
        const tools::PlotLayout layout(trace);
        EXPECT_EQ(layout.legendRows, c.rows);
        tools::Canvas canvas(CAIRO_FORMAT_RGB24, layout.width(), layout.height());
        tools::drawTriggerPlot(canvas.cr(), trace,
                               "/a/long/way/down/to/the/folder/that/holds/the/music/of/"
                               "the/piece/under/test/music.mp3");
        const std::vector<std::uint8_t> rgb = canvas.rgb();
        auto dark = [&](int x, int y) {
            const std::uint8_t* p = &rgb[(static_cast<size_t>(y) * layout.width() + x) * 3];
            return p[0] + p[1] + p[2] < 3 * 160;
        };
        auto ink = [&](double x0, double y0, double x1, double y1) {
            int n = 0;
            for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
                for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
                    n += dark(x, y);
            return n;
        };
        // Nothing runs into the right edge: no text is cut there.
        EXPECT_EQ(ink(layout.width() - 3, 0, layout.width(), layout.height()), 0);
        // Each entry's words start inside, and ink follows its swatch.
        for (const tools::LegendPlace& place : layout.legend) {
            EXPECT_LT(place.x + 60, layout.width());
            EXPECT_GT(ink(place.x + 20, place.baseline - 10, place.x + 60, place.baseline + 3), 20)
                << place.x << " " << place.baseline;
        }
        // The legend's last row ends above the marks' labels, and the panels below them.
        const double lastRow = layout.legend[tools::PlotLayout::kLegendEntries - 1].baseline;
        EXPECT_LT(lastRow + 4, layout.markBaseline(0) - 11);
        EXPECT_LT(layout.markBaseline(0), layout.markBaseline(1));
        EXPECT_LT(layout.markBaseline(1), layout.panelTop(0));
    }
}

TEST_F(Plot, FilesArePngOrSvgByTheirExtension) {
    const std::string d = canopy_test::tempDir("trigger_plot");
    std::string error;
    ASSERT_TRUE(tools::writeTriggerPlot(d + "/plot.png", trace_, "made-up.mp3", error)) << error;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(canopy_test::readPngRgba(d + "/plot.png", w, h, rgba));
    ASSERT_EQ(w, layout_.width());
    ASSERT_EQ(h, layout_.height());
    size_t same = 0;
    for (size_t i = 0; i < pixels_.size() / 3; ++i)
        same += rgba[i * 4] == pixels_[i * 3] && rgba[i * 4 + 1] == pixels_[i * 3 + 1] &&
                rgba[i * 4 + 2] == pixels_[i * 3 + 2] && rgba[i * 4 + 3] == 255;
    EXPECT_EQ(same, pixels_.size() / 3) << "the file is not the plot drawn";

    ASSERT_TRUE(tools::writeTriggerPlot(d + "/plot.svg", trace_, "made-up.mp3", error)) << error;
    const std::string svg = readFile(d + "/plot.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("width=\"" + std::to_string(w) + "pt\""), std::string::npos);
    EXPECT_NE(svg.find("height=\"" + std::to_string(h) + "pt\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    EXPECT_FALSE(tools::writeTriggerPlot(d + "/plot.gif", trace_, "x", error));
    EXPECT_FALSE(std::filesystem::exists(d + "/plot.gif"));
    EXPECT_FALSE(tools::writeTriggerPlot(d + "/none/plot.svg", trace_, "x", error));
    EXPECT_EQ(error.rfind("cannot create a file beside it: ", 0), 0u) << error;

    struct Case {
        const char* path;
        bool known;
        tools::PlotFormat format;
    } cases[] = {
        {"a.png", true, tools::PlotFormat::Png},
        {"b/a.SVG", true, tools::PlotFormat::Svg},
        {"a.Png", true, tools::PlotFormat::Png},
        {"a.svg.png", true, tools::PlotFormat::Png},
        {"a.jpg", false, {}},
        {"png", false, {}},
        {"a.", false, {}},
        {"dir.png/plot", false, {}},
        {"a.pngx", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        tools::PlotFormat format{};
        EXPECT_EQ(tools::plotFormatFor(c.path, format), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
}

} // namespace
