// The bitmap font: kFontImage, 512 x 512 with 16 x 16 cells of 32 pixels,
// white glyphs with alpha from DejaVu Sans at the left edge of each cell, set
// with Cairo, and kFontMetrics, the advance of each code in 1/32 of a cell
// (here exactly pixels). Codes are Latin-1; control codes are empty with width 0.
#include "generators.h"

#include "common/canvas.h"
#include "common/fonts.h"
#include "facts/data_files.h"

#include <algorithm>
#include <cmath>

namespace canopy::datagen {

namespace {

constexpr int kImageSize = 512;
constexpr int kCell = 32;
constexpr int kPixelSize = 25; // ascender plus descender fill about 29 of the 32 rows

bool isControl(int code) {
    return code < 32 || (code >= 127 && code < 160);
}

// A Latin-1 code as UTF-8.
std::string utf8(int code) {
    if (code < 0x80)
        return std::string(1, static_cast<char>(code));
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

} // namespace

bool writeFont(Output& out) {
    const char* name = canopy::files::kFontImage;
    tools::FontFace face;
    std::string error;
    if (!face.open("DejaVu Sans", false, error)) {
        out.failOn(name, error);
        return false;
    }
    tools::Canvas canvas(CAIRO_FORMAT_A8, kImageSize, kImageSize);
    cairo_t* cr = canvas.cr();
    tools::setTextOptions(cr);
    cairo_set_font_face(cr, face.face());
    cairo_set_font_size(cr, kPixelSize);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // The baseline sits the ascender below the cell's top, leaving room for
    // descenders; the print quad is one cell high, so this is where text sits.
    const int baseline = 1 + static_cast<int>(std::ceil(font.ascent - 1e-6));
    std::string metrics;
    for (int code = 0; code < 256; ++code) {
        int width = 0;
        if (!isControl(code)) {
            double advance = 0.0;
            auto glyphs = tools::setLine(cr, 0.0, 0.0, utf8(code), &advance);
            if (glyphs.size() == 1) {
                cairo_text_extents_t ink;
                cairo_glyph_extents(cr, glyphs.data(), 1, &ink);
                const int cellX = (code % 16) * kCell;
                const int cellY = (code / 16) * kCell;
                // Glyphs start at the cell's left edge; one that would reach left
                // of its pen (a negative bearing) is moved right so nothing is lost.
                const int shift = std::max(0, -static_cast<int>(std::floor(ink.x_bearing)));
                glyphs[0].x = cellX + shift;
                glyphs[0].y = cellY + baseline;
                cairo_save(cr);
                cairo_rectangle(cr, cellX, cellY, kCell, kCell);
                cairo_clip(cr);
                cairo_show_glyphs(cr, glyphs.data(), 1);
                cairo_restore(cr);
                width = std::clamp(static_cast<int>(std::lround(advance)) + shift, 0, kCell);
            }
        }
        metrics += std::to_string(width);
        metrics += (code % 16 == 15) ? '\n' : ' ';
    }
    if (!canvas.error().empty()) {
        out.failOn(name, "cannot draw: " + canvas.error());
        return false;
    }
    return out.writeRgbaPng(name, kImageSize, kImageSize,
                            canvas.rgbaFromCoverage({255, 255, 255})) &&
           out.writeBytes(canopy::files::kFontMetrics, metrics);
}

} // namespace canopy::datagen
