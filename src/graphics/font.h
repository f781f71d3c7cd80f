// Font: proportional text from a 16 x 16 glyph texture and a metrics file of 256 widths.
// Needs a current GL context and an open window (print sizes itself to the window).
#pragma once

#include "graphics/texture.h"

#include <iosfwd>

class Font {
  public:
    float texCoords[256][2] = {}; // (u, v) of the upper-left corner of each code's cell
    int widths[256] = {};         // advance of each code, in 1/32 of a cell
    Texture* texture = nullptr;   // owned

    Font(const char* textureFile, const char* metricsFile);
    ~Font();

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Draws formatted text with its lower-left corner at window pixel (x, y),
    // each glyph `scale` pixels high. A null format draws nothing.
    void print(float x, float y, float scale, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
};

namespace canopy {

// Reads the metrics file's 256 widths, code 0 first, from formatted text. Reading
// stops at the end of the input or at the first token that is not a number; the
// widths not supplied are 0. Returns how many were supplied (0 to 256).
int readFontWidths(std::istream& in, int (&widths)[256]);

// Where one code's glyph comes from and how wide it is; print draws each glyph as
// the quad (0, 0)..(width, 1) with these texture coordinates, then advances by width.
struct FontGlyph {
    float u, v;   // upper-left corner of the code's cell
    float du, dv; // the drawn part of the cell, in texture coordinates
    float width;  // advance and quad width, in glyph heights
};
FontGlyph fontGlyph(const Font& font, unsigned char code);

} // namespace canopy
