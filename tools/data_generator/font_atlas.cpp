// The bitmap font: "data/font.png", 512 x 512 with 16 x 16 cells of 32 pixels,
// white glyphs with alpha from DejaVu Sans at the left edge of each cell, and
// "data/fontMetrics.data", the advance of each code in 1/32 of a cell (here
// exactly pixels). Codes are Latin-1; control codes are empty with width 0.
#include "generators.h"
#include "text_raster.h"

#include <algorithm>

namespace assets {

namespace {

constexpr int kImageSize = 512;
constexpr int kCell = 32;
constexpr int kPixelSize = 25; // ascender plus descender fill about 29 of the 32 rows

bool isControl(int code) {
    return code < 32 || (code >= 127 && code < 160);
}

} // namespace

bool writeFont(Output& out) {
    FontFace face;
    std::string error;
    if (!face.open(kDejaVuSans, kPixelSize, error)) {
        out.fail(error);
        return false;
    }
    CoverageImage image(kImageSize, kImageSize);
    // The baseline sits the ascender below the cell's top, leaving room for
    // descenders; the print quad is one cell high, so this is where text sits.
    const int baseline = 1 + face.ascender();
    std::string metrics;
    for (int code = 0; code < 256; ++code) {
        int width = 0;
        Glyph g;
        if (!isControl(code) && face.render(static_cast<unsigned>(code), g)) {
            const int cellX = (code % 16) * kCell;
            const int cellY = (code / 16) * kCell;
            // Glyphs start at the cell's left edge; one that would reach left of
            // its pen (a negative bearing) is moved right so nothing is lost.
            const int pen = cellX + std::max(0, -g.left);
            image.put(g, pen, cellY + baseline, cellX, cellY, cellX + kCell, cellY + kCell);
            width = std::clamp(g.advance + std::max(0, -g.left), 0, kCell);
        }
        metrics += std::to_string(width);
        metrics += (code % 16 == 15) ? '\n' : ' ';
    }
    std::vector<std::uint8_t> rgba(static_cast<size_t>(kImageSize) * kImageSize * 4, 255);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        rgba[i * 4 + 3] = image.pixels[i];
    return out.writePng("data/font.png", kImageSize, kImageSize, 4, rgba) &&
           out.writeBytes("data/fontMetrics.data", metrics);
}

} // namespace assets
