// The soft pictures, computed per pixel: the ambient blossom "data/image4.png",
// the disc "data/image6.png" and the shadow band "data/image5.png".
// The first two are near white, so the presentation's white and red tints show
// as they are; the band is black and only its alpha counts.
#include "generators.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace assets {

namespace {

constexpr float kPi = 3.14159265f;

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

struct Rgba {
    float r, g, b, a;
};

std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Renders a picture from a function of the point (x, y) in -1..1 (y up),
// averaging 4 x 4 samples per pixel so fine detail stays smooth.
std::vector<std::uint8_t> shade(int size, const std::function<Rgba(float, float)>& f) {
    std::vector<std::uint8_t> out(static_cast<size_t>(size) * size * 4);
    const int n = 4;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const float px = ((x + (i + 0.5f) / n) / size) * 2.0f - 1.0f;
                    const float py = 1.0f - ((y + (j + 0.5f) / n) / size) * 2.0f;
                    const Rgba c = f(px, py);
                    // Colour weighted by alpha, so transparent samples add no fringe.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            std::uint8_t* p = &out[(static_cast<size_t>(y) * size + x) * 4];
            const float inv = a > 0.0f ? 1.0f / a : 0.0f;
            p[0] = toByte(a > 0.0f ? r * inv : 1.0f);
            p[1] = toByte(a > 0.0f ? g * inv : 1.0f);
            p[2] = toByte(a > 0.0f ? b * inv : 1.0f);
            p[3] = toByte(a / (n * n));
        }
    }
    return out;
}

// Union of two coverages.
float over(float a, float b) {
    return 1.0f - (1.0f - a) * (1.0f - b);
}

// A five-petalled blossom in a soft halo; warm at the heart, white petals with
// faint veins, a ring of stamens. Transparent well inside the square's edge.
Rgba blossom(float x, float y) {
    const float r = std::sqrt(x * x + y * y);
    const float th = std::atan2(y, x) + kPi * 0.5f;
    // Petal outline: five rounded lobes with a slight notch at each tip.
    const float lobe = 0.5f + 0.5f * std::cos(5.0f * th);
    const float notch = 0.06f * std::pow(lobe, 12.0f);
    const float edge = 0.36f + 0.4f * std::pow(lobe, 0.4f) - notch;
    const float petal = smoothstep(edge + 0.04f, edge - 0.1f, r);
    const float veins =
        0.12f * std::pow(std::fabs(std::cos(5.0f * th * 3.0f)), 40.0f) * smoothstep(0.1f, 0.5f, r);
    const float halo = 0.6f * std::exp(-r * r / (0.55f * 0.55f)) * smoothstep(0.98f, 0.6f, r);
    const float core = smoothstep(0.16f, 0.05f, r);
    float stamens = 0.0f;
    for (int k = 0; k < 10; ++k) {
        const float a = k * kPi / 5.0f + 0.3f;
        const float dx = x - 0.17f * std::cos(a), dy = y - 0.17f * std::sin(a);
        stamens = std::max(stamens, smoothstep(0.035f, 0.015f, std::sqrt(dx * dx + dy * dy)));
    }
    const float alpha = over(over(petal * (0.88f - veins), halo), std::max(core, stamens));
    // Colour: white petals, blushing towards their tips, a golden heart.
    const float blush = smoothstep(0.35f, 0.75f, r) * 0.12f;
    const float heart = std::max(core, stamens);
    Rgba c{1.0f, 1.0f - blush, 1.0f - blush * 0.6f, alpha};
    c.g = c.g * (1.0f - heart) + 0.86f * heart;
    c.b = c.b * (1.0f - heart) + 0.55f * heart;
    return c;
}

// A round disc like a cell under a lens: a soft opaque rim, a paler body
// that thickens towards the rim, eight soft segments around a dense nucleus,
// and a ring of small bright granules.
Rgba disc(float x, float y) {
    const float r = std::sqrt(x * x + y * y);
    const float th = std::atan2(y, x);
    const float outside = smoothstep(0.92f, 0.975f, r);
    const float rim = smoothstep(0.72f, 0.88f, r);
    const float body = 0.3f + 0.18f * smoothstep(0.2f, 0.75f, r) +
                       0.05f * std::cos(r * 30.0f) * smoothstep(0.2f, 0.3f, r);
    // Segment walls: soft, slightly curved, fading out before the rim.
    const float wall = std::pow(std::fabs(std::cos(4.0f * (th + 0.35f * r))), 14.0f) *
                       smoothstep(0.18f, 0.32f, r) * (1.0f - smoothstep(0.6f, 0.78f, r));
    float granules = 0.0f;
    for (int k = 0; k < 16; ++k) {
        const float a = k * kPi / 8.0f + 0.2f;
        const float dx = x - 0.6f * std::cos(a), dy = y - 0.6f * std::sin(a);
        granules = std::max(granules, smoothstep(0.05f, 0.02f, std::sqrt(dx * dx + dy * dy)));
    }
    const float nucleus = smoothstep(0.21f, 0.15f, r);
    float alpha = over(body, 0.35f * wall);
    alpha = over(alpha, 0.6f * granules);
    alpha = alpha * (1.0f - rim) + 0.95f * rim;
    alpha = std::max(alpha, 0.9f * nucleus);
    alpha *= 1.0f - outside;
    // Light from the upper left gives the body a little roundness.
    const float light = 0.88f + 0.12f * std::clamp(-0.6f * x + 0.6f * y, -1.0f, 1.0f);
    return {light, light, light, alpha};
}

// The shadow band: alpha 1 down the centre column, falling smoothly to 0 at
// both sides; the same on every row.
Rgba shadow(float x, float) {
    const float c = std::cos(x * kPi * 0.5f);
    return {0.0f, 0.0f, 0.0f, c * c};
}

} // namespace

bool writeGlowPictures(Output& out) {
    return out.writePng("data/image4.png", 256, 256, 4, shade(256, blossom)) &&
           out.writePng("data/image6.png", 256, 256, 4, shade(256, disc)) &&
           out.writePng("data/image5.png", 256, 256, 4, shade(256, shadow));
}

} // namespace assets
