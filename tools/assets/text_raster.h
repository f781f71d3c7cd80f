// Setting text with FreeType into 8-bit coverage buffers, for the credits
// picture and the font image. Needs FreeType and the DejaVu faces of
// fonts-dejavu-core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// Where fonts-dejavu-core puts its faces.
inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* const kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// One rendered glyph: coverage rows top first, placed relative to the pen.
struct Glyph {
    int width = 0;   // pixels
    int rows = 0;    // pixels
    int left = 0;    // from the pen to the bitmap's left edge
    int top = 0;     // from the baseline up to the bitmap's top row
    int advance = 0; // pen movement, whole pixels
    std::vector<std::uint8_t> coverage;
};

// A coverage buffer, rows top first; text is merged by maximum.
struct CoverageImage {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    CoverageImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    // Draws `g` with its origin at pen (x, baseline), clipped to the box
    // [clipX0, clipX1) x [clipY0, clipY1).
    void put(const Glyph& g, int x, int baseline, int clipX0, int clipY0, int clipX1, int clipY1);
};

class FontFace {
  public:
    FontFace() = default;
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // False with a one-line reason when the face cannot be opened.
    bool open(const std::string& path, int pixelSize, std::string& error);

    int ascender() const { return ascender_; }   // pixels above the baseline
    int descender() const { return descender_; } // pixels below the baseline, positive
    // Renders the glyph of a Unicode code point; false when the face lacks it.
    bool render(unsigned codePoint, Glyph& out) const;
    // Width in pixels of a Latin-1 string, kerning included.
    int measure(const std::string& text) const;
    // Sets a Latin-1 string from pen (x, baseline); returns the pen's end.
    int draw(CoverageImage& image, int x, int baseline, const std::string& text) const;

  private:
    int kerning(unsigned left, unsigned right) const;

    void* library_ = nullptr; // FT_Library
    void* face_ = nullptr;    // FT_Face
    int ascender_ = 0;
    int descender_ = 0;
};

} // namespace assets
