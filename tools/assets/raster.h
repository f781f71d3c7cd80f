// Coverage rasteriser for the silhouettes: shapes given in picture units (y up)
// become anti-aliased coverage in a float buffer, merged by maximum.
// Pure CPU work, no dependencies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assets {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}

class AlphaCanvas {
  public:
    // width x height pixels showing unitsWide x unitsHigh picture units, the
    // origin at the bottom-left corner and y up (the file stores rows top first).
    AlphaCanvas(int width, int height, float unitsWide, float unitsHigh);

    int width() const { return width_; }
    int height() const { return height_; }
    // Coverage 0..1 of pixel (x, y), row 0 at the top.
    float at(int x, int y) const { return cover_[static_cast<size_t>(y) * width_ + x]; }
    float& at(int x, int y) { return cover_[static_cast<size_t>(y) * width_ + x]; }

    // A branch piece: the round-ended cone from a (radius ra) to b (radius rb).
    void fillTaperedSegment(Vec2 a, float ra, Vec2 b, float rb);
    void fillCircle(Vec2 c, float r);
    // A pointed leaf from its base along `angle` (radians, 0 = +x).
    void fillLeaf(Vec2 base, float angle, float length, float width);
    void fillEllipse(Vec2 c, float rx, float ry, float angle);

    // RGBA bytes of one colour with the coverage as alpha, rows top first.
    std::vector<std::uint8_t> toRgba(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;

  private:
    template <class Sdf> void fill(float minX, float minY, float maxX, float maxY, Sdf sdf);

    int width_;
    int height_;
    float pxPerUnitX_;
    float pxPerUnitY_;
    float unitsPerPx_; // mean size of one pixel in units, for the anti-aliased edge
    std::vector<float> cover_;
};

} // namespace assets
