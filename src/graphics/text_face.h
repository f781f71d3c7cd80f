// A text face for what is drawn over the window (the overlay, the notice): a
// scalable font found by family through fontconfig, its Latin-1 glyphs
// rasterised by FreeType at one pixel size into one alpha texture, drawn texel
// for texel at whole pixels, so the text is crisp at any size. The presentation's
// own bitmap font (font.h) stays the credits'. Needs FreeType and fontconfig;
// a current GL context for the texture.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>

namespace canopy {

inline constexpr const char* kTextFamily = "DejaVu Sans"; // fonts-dejavu-core

// The file of `family`'s regular upright face as fontconfig finds it. Empty,
// with a one-line reason in `error`, when fontconfig would give another family
// in its place.
std::string findFaceFile(const char* family, std::string& error);

class TextFace {
  public:
    // One glyph: its picture's place in the texture and relative to the pen.
    struct Glyph {
        int left = 0, top = 0;     // from the pen's x and the line box's top, pixels
        int width = 0, height = 0; // of its picture, pixels (0 for a space)
        float u0 = 0, v0 = 0;      // its picture in the texture
        float u1 = 0, v1 = 0;
        int advance = 0; // to the next glyph's pen, whole pixels
    };

    // The face in `file` at `pixels` (its em, 4..256) with Latin-1 codes 32..126
    // and 160..255 (the others draw nothing and take no room). Null, with a
    // one-line reason in `error`, when FreeType cannot read it.
    static std::unique_ptr<TextFace> open(const std::string& file, int pixels, std::string& error);
    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    int pixels() const { return pixels_; }
    // The line box: from its top to the baseline, and its whole height, pixels.
    int ascent() const { return ascent_; }
    int lineHeight() const { return lineHeight_; }
    const Glyph& glyph(unsigned char code) const { return glyphs_[code]; }
    // Whole pixels from the first pen to the pen after the last glyph.
    int width(const std::string& latin1) const;
    // The alpha texture, nearest-texel filtered (made in the context current at open).
    GLuint texture() const { return texture_; }
    // The texture's alpha, rows top first (for tests that compare pixels).
    const std::string& alpha() const { return alpha_; }
    int textureWidth() const { return textureWidth_; }
    int textureHeight() const { return textureHeight_; }

  private:
    TextFace() = default;
    int pixels_ = 0, ascent_ = 0, lineHeight_ = 0;
    Glyph glyphs_[256];
    GLuint texture_ = 0;
    std::string alpha_;
    int textureWidth_ = 0, textureHeight_ = 0;
};

} // namespace canopy
