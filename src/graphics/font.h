// Font: proportional text from a 16 x 16 glyph texture and a metrics file of 256 widths.
// Needs a current GL context and an open window (print sizes itself to the window).
#pragma once

#include "graphics/texture.h"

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
