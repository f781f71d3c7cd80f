// Font faces for Cairo by family name: fontconfig finds the file, FreeType
// opens it, Cairo's FreeType backend draws with it. A face that fontconfig
// would quietly replace by another family counts as missing, so pictures never
// change with what happens to be installed. Needs fontconfig, FreeType, Cairo.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace canopy::tools {

class FontFace {
  public:
    FontFace() = default;
    ~FontFace();
    FontFace(FontFace&& other) noexcept;
    FontFace& operator=(FontFace&& other) noexcept;

    // Opens `family` ("DejaVu Sans"), bold or regular, upright. False with a
    // one-line reason in `error` when no such face is installed.
    bool open(const std::string& family, bool bold, std::string& error);

    // For cairo_set_font_face; null until open() succeeds.
    cairo_font_face_t* face() const { return face_; }
    // The file fontconfig chose.
    const std::string& file() const { return file_; }

  private:
    cairo_font_face_t* face_ = nullptr;
    std::string file_;
};

// A line of UTF-8 text as glyphs for cairo_show_glyphs, set with the current
// font of `cr` from pen (x, y) with the face's kerning in whole pixels (for a
// context without scaling). `end`, when given, receives the pen's end. No glyph
// for a character the face lacks (its index would be 0).
std::vector<cairo_glyph_t> setLine(cairo_t* cr, double x, double y, const std::string& utf8,
                                   double* end = nullptr);

} // namespace canopy::tools
