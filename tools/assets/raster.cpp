// Coverage rasteriser: signed distances per pixel, a one-pixel soft edge.
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace assets {

namespace {

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

// Distance to the convex hull of two circles (a round-ended cone).
float unevenCapsule(Vec2 p, Vec2 pa, Vec2 pb, float ra, float rb) {
    p = p - pa;
    pb = pb - pa;
    const float h = dot(pb, pb);
    if (h < 1e-12f)
        return length(p) - std::max(ra, rb);
    Vec2 q{(p.x * pb.y - p.y * pb.x) / h, dot(p, pb) / h};
    q.x = std::fabs(q.x);
    const float b = ra - rb;
    const Vec2 c{std::sqrt(std::max(h - b * b, 0.0f)), b};
    const float k = c.x * q.y - c.y * q.x;
    const float m = dot(c, q);
    const float n = dot(q, q);
    if (k < 0.0f)
        return std::sqrt(h * n) - ra;
    if (k > c.x)
        return std::sqrt(std::max(h * (n + 1.0f - 2.0f * q.y), 0.0f)) - rb;
    return m - ra;
}

// Distance to the lens of two circles of radius r whose centres are 2d apart,
// symmetric about both axes, tips on the y axis.
float vesica(Vec2 p, float r, float d) {
    p = {std::fabs(p.x), std::fabs(p.y)};
    const float b = std::sqrt(std::max(r * r - d * d, 0.0f));
    if ((p.y - b) * d > p.x * b)
        return length(p - Vec2{0.0f, b});
    return length(p - Vec2{-d, 0.0f}) - r;
}

} // namespace

AlphaCanvas::AlphaCanvas(int width, int height, float unitsWide, float unitsHigh)
    : width_(width), height_(height), pxPerUnitX_(width / unitsWide),
      pxPerUnitY_(height / unitsHigh),
      unitsPerPx_(std::sqrt((unitsWide / width) * (unitsHigh / height))),
      cover_(static_cast<size_t>(width) * height, 0.0f) {}

template <class Sdf>
void AlphaCanvas::fill(float minX, float minY, float maxX, float maxY, Sdf sdf) {
    const float pad = 1.5f;
    const int x0 = std::max(0, static_cast<int>(std::floor(minX * pxPerUnitX_ - pad)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(maxX * pxPerUnitX_ + pad)));
    // Row 0 is the top of the picture: y units grow upwards.
    const int y0 = std::max(0, static_cast<int>(std::floor(height_ - maxY * pxPerUnitY_ - pad)));
    const int y1 =
        std::min(height_ - 1, static_cast<int>(std::ceil(height_ - minY * pxPerUnitY_ + pad)));
    for (int y = y0; y <= y1; ++y) {
        const float uy = (height_ - (y + 0.5f)) / pxPerUnitY_;
        for (int x = x0; x <= x1; ++x) {
            const float ux = (x + 0.5f) / pxPerUnitX_;
            const float d = sdf(Vec2{ux, uy}) / unitsPerPx_;
            const float c = std::clamp(0.5f - d, 0.0f, 1.0f);
            float& cell = at(x, y);
            cell = std::max(cell, c);
        }
    }
}

void AlphaCanvas::fillTaperedSegment(Vec2 a, float ra, Vec2 b, float rb) {
    // The cone needs |ra - rb| below the length; a very short piece is a circle.
    const float len = length(b - a);
    if (std::fabs(ra - rb) >= len * 0.99f) {
        fillCircle(ra > rb ? a : b, std::max(ra, rb));
        return;
    }
    const float r = std::max(ra, rb);
    fill(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
         std::max(a.y, b.y) + r, [&](Vec2 p) { return unevenCapsule(p, a, b, ra, rb); });
}

void AlphaCanvas::fillCircle(Vec2 c, float r) {
    fill(c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) { return length(p - c) - r; });
}

void AlphaCanvas::fillLeaf(Vec2 base, float angle, float leafLength, float leafWidth) {
    const float b = leafLength * 0.5f;
    const float w = std::max(leafWidth * 0.5f, 1e-4f);
    const float r = 0.5f * (w + b * b / w);
    const float d = 0.5f * (b * b / w - w);
    const float ca = std::cos(angle), sa = std::sin(angle);
    const Vec2 centre = base + Vec2{ca, sa} * b;
    fill(centre.x - b, centre.y - b, centre.x + b, centre.y + b, [&](Vec2 p) {
        const Vec2 q = p - centre;
        // Into the leaf's frame: its length along y.
        const Vec2 local{q.x * sa - q.y * ca, q.x * ca + q.y * sa};
        return vesica(local, r, d);
    });
}

void AlphaCanvas::fillEllipse(Vec2 c, float rx, float ry, float angle) {
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float r = std::max(rx, ry);
    const float k = std::min(rx, ry);
    fill(c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) {
        const Vec2 q = p - c;
        const Vec2 local{(q.x * ca + q.y * sa) / rx, (-q.x * sa + q.y * ca) / ry};
        // Scaled-space distance: exact enough for a one-pixel edge.
        return (length(local) - 1.0f) * k;
    });
}

std::vector<std::uint8_t> AlphaCanvas::toRgba(std::uint8_t r, std::uint8_t g,
                                              std::uint8_t b) const {
    std::vector<std::uint8_t> out(cover_.size() * 4);
    for (size_t i = 0; i < cover_.size(); ++i) {
        out[i * 4 + 0] = r;
        out[i * 4 + 1] = g;
        out[i * 4 + 2] = b;
        out[i * 4 + 3] =
            static_cast<std::uint8_t>(std::lround(std::clamp(cover_[i], 0.0f, 1.0f) * 255.0f));
    }
    return out;
}

} // namespace assets
