// FreeType glyph rendering into coverage buffers.
#include "text_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace assets {

// Turns text into 8-bit coverage, one glyph at a time. A successful open must come before
// measuring or drawing, since both work on the face it stores. Both walk the string alike, adding
// kerning and then the advance, so a measured width equals the distance the pen moves when the
// same string is drawn. Drawing passes each rendered glyph on to be clipped and merged into the
// image.
void CoverageImage::put(const Glyph& g, int x, int baseline, int clipX0, int clipY0, int clipX1,
                        int clipY1) {
    // Clamping the box to the image keeps the pixel index below in range, even when the caller's
    // box is larger.
    clipX0 = std::max(clipX0, 0);
    clipY0 = std::max(clipY0, 0);
    clipX1 = std::min(clipX1, width);
    clipY1 = std::min(clipY1, height);
    for (int row = 0; row < g.rows; ++row) {
        // g.top counts upwards while rows grow downwards: baseline 20 and top 12 put the first row
        // at y = 8.
        const int y = baseline - g.top + row;
        if (y < clipY0 || y >= clipY1)
            continue;
        for (int col = 0; col < g.width; ++col) {
            const int px = x + g.left + col;
            if (px < clipX0 || px >= clipX1)
                continue;
            std::uint8_t& cell = pixels[static_cast<size_t>(y) * width + px];
            cell = std::max(cell, g.coverage[static_cast<size_t>(row) * g.width + col]);
        }
    }
}

FontFace::~FontFace() {
    // The face goes before the library that made it. Either pointer is still null if open never
    // got that far.
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool FontFace::open(const std::string& path, int pixelSize, std::string& error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        error = "cannot start FreeType";
        return false;
    }
    // Stored at once, so the destructor releases the library even if a later step fails.
    library_ = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
        error = "cannot open the font \"" + path + "\" (is fonts-dejavu-core installed?)";
        return false;
    }
    face_ = face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) {
        error = "the font \"" + path + "\" has no size " + std::to_string(pixelSize);
        return false;
    }
    // Metrics come in 1/64 pixel; adding 63 rounds up, so 600 (9.375 pixels) gives 10.
    ascender_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    descender_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    return true;
}

bool FontFace::render(unsigned codePoint, Glyph& out) const {
    FT_Face face = static_cast<FT_Face>(face_);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 stands for a missing glyph.
    if (index == 0)
        return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
        return false;
    // The slot belongs to the face and the next load overwrites it, hence the copy into out.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = static_cast<int>(bm.width);
    out.rows = static_cast<int>(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out.coverage.assign(static_cast<size_t>(out.width) * out.rows, 0);
    for (int row = 0; row < out.rows; ++row) {
        // Rows are copied singly because pitch, the step between them, can differ from the width.
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        std::copy(src, src + out.width,
                  out.coverage.begin() + static_cast<size_t>(row) * out.width);
    }
    return true;
}

int FontFace::kerning(unsigned left, unsigned right) const {
    FT_Face face = static_cast<FT_Face>(face_);
    if (!FT_HAS_KERNING(face))
        return 0;
    FT_Vector k{};
    FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                   FT_KERNING_DEFAULT, &k);
    // Rounds to the nearest pixel, also below zero: -40/64 gives -1.
    return static_cast<int>((k.x + 32) >> 6);
}

int FontFace::measure(const std::string& text) const {
    int x = 0;
    unsigned previous = 0;
    // Unsigned, so bytes from 128 up stay positive and serve directly as Latin-1 code points.
    for (unsigned char c : text) {
        Glyph g;
        if (previous)
            x += kerning(previous, c);
        if (render(c, g))
            x += g.advance;
        previous = c;
    }
    return x;
}

int FontFace::draw(CoverageImage& image, int x, int baseline, const std::string& text) const {
    unsigned previous = 0;
    for (unsigned char c : text) {
        Glyph g;
        if (previous)
            x += kerning(previous, c);
        if (render(c, g)) {
            image.put(g, x, baseline, 0, 0, image.width, image.height);
            x += g.advance;
        }
        previous = c;
    }
    return x;
}

} // namespace assets
