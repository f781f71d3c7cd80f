// What the tools share besides the trigger report: Cairo's pixels turned into
// plain rows, and fonts found through fontconfig and set with kerning.
#include "common/canvas.h"
#include "common/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

namespace tools = canopy::tools;

TEST(Canvas, PixelsComeOutAsPlainRowsTopFirst) {
    // Coverage: a colour everywhere, the coverage as alpha.
    tools::Canvas coverage(CAIRO_FORMAT_A8, 3, 2);
    // Cairo's source starts as opaque black, so this pixel gets full coverage, 255. Rectangles on
    // whole pixels keep antialiasing from producing values in between.
    cairo_rectangle(coverage.cr(), 1, 0, 1, 1);
    cairo_fill(coverage.cr());
    // An A8 surface keeps only alpha, so the black is lost and 0.5 is stored as 128.
    cairo_set_source_rgba(coverage.cr(), 0, 0, 0, 0.5);
    cairo_rectangle(coverage.cr(), 0, 1, 1, 1);
    cairo_fill(coverage.cr());
    // Cairo pads an A8 row of 3 pixels to 4 bytes, so a conversion that ignored the stride would
    // shift the second row.
    const std::vector<std::uint8_t> expected = {9, 8, 7, 0,   9, 8, 7, 255, 9, 8, 7, 0,
                                                9, 8, 7, 128, 9, 8, 7, 0,   9, 8, 7, 0};
    EXPECT_EQ(coverage.rgbaFromCoverage({9, 8, 7}), expected);
    EXPECT_EQ(coverage.error(), "");

    // Colour: no longer premultiplied; the clear colour where nothing was drawn.
    tools::Canvas colour(CAIRO_FORMAT_ARGB32, 2, 2);
    // Cairo stores this premultiplied, about 128, 64, 0 with alpha 128. Dividing by alpha gives
    // back 255, 128, 0, and the rounding on the way is why two checks allow a difference of 1.
    cairo_set_source_rgba(colour.cr(), 1.0, 0.5, 0.0, 0.5);
    cairo_rectangle(colour.cr(), 0, 0, 1, 1);
    cairo_fill(colour.cr());
    cairo_set_source_rgba(colour.cr(), 0.2, 0.4, 0.6, 1.0);
    cairo_rectangle(colour.cr(), 1, 1, 1, 1);
    cairo_fill(colour.cr());
    const std::vector<std::uint8_t> rgba = colour.rgbaFromColour({255, 255, 255});
    ASSERT_EQ(rgba.size(), 16u);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_NEAR(rgba[1], 128, 1);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_NEAR(rgba[3], 128, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 4, rgba.begin() + 8),
              (std::vector<std::uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 12, rgba.end()),
              (std::vector<std::uint8_t>{51, 102, 153, 255}));

    // RGB24 takes four bytes a pixel in memory, one of them unused; rgb() must drop it, leaving 6
    // bytes for 2 pixels. The undrawn left pixel stays black because a new surface starts zeroed.
    tools::Canvas opaque(CAIRO_FORMAT_RGB24, 2, 1);
    cairo_set_source_rgb(opaque.cr(), 200 / 255.0, 30 / 255.0, 30 / 255.0);
    cairo_rectangle(opaque.cr(), 1, 0, 1, 1);
    cairo_fill(opaque.cr());
    EXPECT_EQ(opaque.rgb(), (std::vector<std::uint8_t>{0, 0, 0, 200, 30, 30}));

    // A conversion for another format gives nothing rather than garbage.
    EXPECT_TRUE(coverage.rgb().empty());
    EXPECT_TRUE(opaque.rgbaFromCoverage({0, 0, 0}).empty());
    EXPECT_TRUE(coverage.rgbaFromColour({0, 0, 0}).empty());
    // So does a canvas Cairo could not make.
    tools::Canvas huge(CAIRO_FORMAT_A8, 100000, 100000);
    // Cairo refuses image sides above 32767 pixels, so this fails at once instead of asking for
    // ten gigabytes.
    EXPECT_NE(huge.error(), "");
    EXPECT_TRUE(huge.rgbaFromCoverage({0, 0, 0}).empty());
}

// Needs DejaVu Sans installed in both regular and bold, where fontconfig can find it.
TEST(Fonts, FacesAreFoundByFamilyAndSetWithKerning) {
    std::string error;
    tools::FontFace sans, bold, missing;
    ASSERT_TRUE(sans.open("DejaVu Sans", false, error)) << error;
    ASSERT_TRUE(bold.open("DejaVu Sans", true, error)) << error;
    // Different files show that the bold flag picks a face of its own.
    EXPECT_NE(sans.file(), bold.file());
    EXPECT_EQ(sans.file().substr(sans.file().size() - 4), ".ttf") << sans.file();
    EXPECT_FALSE(missing.open("No Such Family At All", false, error));
    // Searching backwards from position 0 makes this a prefix test, so the rest of the message is
    // left free.
    EXPECT_EQ(error.rfind("no font \"No Such Family At All\" installed", 0), 0u) << error;
    EXPECT_EQ(missing.face(), nullptr);

    tools::Canvas canvas(CAIRO_FORMAT_A8, 200, 40);
    cairo_t* cr = canvas.cr();
    // setLine is given no font, size or options, so they must be set on the context before
    // anything is measured.
    tools::setTextOptions(cr);
    cairo_set_font_face(cr, sans.face());
    cairo_set_font_size(cr, 25);
    double a = 0, v = 0, av = 0, pen = 0;
    // The last argument receives the pen's x after the line. Starting from 0 makes that the
    // letter's own advance; "AV" starts from 10, hence the av - 10 below.
    tools::setLine(cr, 0, 30, "A", &a);
    tools::setLine(cr, 0, 30, "V", &v);
    const auto glyphs = tools::setLine(cr, 10, 30, "AV", &av);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].x, 10.0);
    // DejaVu kerns A and V together by whole pixels.
    EXPECT_LT(av - 10, a + v);
    EXPECT_EQ(av, std::round(av));
    // V starts one advance before the final pen, so the kerning moved the glyph and not just the
    // pen. With advances of 17 and a kern of -2, for example, V would start at 25 and the pen end
    // at 42.
    EXPECT_EQ(glyphs[1].x, av - v);
    // Advances are whole pixels, and a character the face lacks sets no glyph.
    EXPECT_EQ(a, std::round(a));
    EXPECT_EQ(tools::setLine(cr, 0, 0, "\xef\xbf\xbf", &pen).size(), 0u);

    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    const auto rgba = canvas.rgbaFromCoverage({0, 0, 0});
    // left starts at the canvas width, so a blank canvas fails the upper bound below as well as
    // the ink count.
    int ink = 0, left = 200;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (rgba[(static_cast<size_t>(y) * 200 + x) * 4 + 3] > 128) {
                ++ink;
                left = std::min(left, x);
            }
    EXPECT_GT(ink, 60);
    // The pen started at 10, so no solid ink may lie left of it, and A may begin at most two
    // pixels further right.
    EXPECT_GE(left, 10);
    EXPECT_LE(left, 12);
}

} // namespace
