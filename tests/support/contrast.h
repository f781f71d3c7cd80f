// Contrast as WCAG 2 defines it: the relative luminance of an sRGB colour and
// the ratio (lighter + 0.05) / (darker + 0.05) of two, from 1 to 21. For the
// tests that hold text on a picture to a legible contrast.
#pragma once

#include <algorithm>
#include <cmath>

namespace canopy_test {

// Relative luminance, 0..1, of 8-bit sRGB channels.
inline double relativeLuminance(int r, int g, int b) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

inline double contrastRatio(double luminanceA, double luminanceB) {
    return (std::max(luminanceA, luminanceB) + 0.05) / (std::min(luminanceA, luminanceB) + 0.05);
}

} // namespace canopy_test
