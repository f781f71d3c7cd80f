// A Cairo image surface with its drawing context, and its pixels turned into
// the plain rows media/png_file.h writes. Draw with the cairo_* calls on cr().
// Needs Cairo.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace canopy::tools {

struct Rgb8 {
    std::uint8_t r, g, b;
};

class Canvas {
  public:
    // CAIRO_FORMAT_A8 (coverage only), ARGB32 (premultiplied colour and alpha)
    // or RGB24 (opaque colour); cleared to transparent or black.
    Canvas(cairo_format_t format, int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Cairo's first error on the context or the surface, or "" when all went
    // well. The conversions below give nothing after an error or from a
    // surface of another format.
    std::string error() const;

    // RGBA rows top first. From A8: `colour` everywhere, the coverage as alpha.
    std::vector<std::uint8_t> rgbaFromCoverage(Rgb8 colour) const;
    // RGBA rows top first from ARGB32, colour no longer premultiplied; fully
    // transparent pixels get `clear`, so a filtered edge shows no dark fringe.
    std::vector<std::uint8_t> rgbaFromColour(Rgb8 clear) const;
    // RGB rows top first from RGB24.
    std::vector<std::uint8_t> rgb() const;

  private:
    // True, with the pixels flushed, for a sound surface of `format`.
    bool readable(cairo_format_t format) const;
    const std::uint8_t* row(int y) const;

    cairo_surface_t* surface_;
    cairo_t* cr_;
    int width_;
    int height_;
};

// Text settings that give the same pixels on every machine whatever its
// fontconfig says: grey antialiasing, light hinting, whole-pixel advances.
void setTextOptions(cairo_t* cr);

} // namespace canopy::tools
