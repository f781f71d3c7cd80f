// Checks on recordings read back: pictures compared with what was drawn, and sound
// compared with what went in (how far it is shifted, how far it is off).
// Header only; needs nothing but the standard library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace canopy_test {

// RGBA rows bottom first (as GL reads them) turned to rows top first (as decoded).
inline std::vector<std::uint8_t> flipRows(const std::vector<std::uint8_t>& rgba, int width,
                                          int height) {
    std::vector<std::uint8_t> out(rgba.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.begin() + static_cast<long>(row * static_cast<size_t>(y)), row,
                    out.begin() + static_cast<long>(row * static_cast<size_t>(height - 1 - y)));
    return out;
}

struct PictureDifference {
    double mean = 0.0;     // mean absolute difference per colour channel, 0..255
    double worst = 0.0;    // largest difference of any channel
    double farShare = 0.0; // share of pixels with a channel off by more than 24
};

// Compares the RGB of two same-sized RGBA pictures.
inline PictureDifference comparePictures(const std::vector<std::uint8_t>& a,
                                         const std::vector<std::uint8_t>& b) {
    PictureDifference d;
    if (a.size() != b.size() || a.empty()) {
        d.mean = d.worst = 255.0;
        d.farShare = 1.0;
        return d;
    }
    const size_t pixels = a.size() / 4;
    double total = 0.0;
    size_t far = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int pixelWorst = 0;
        for (int c = 0; c < 3; ++c) {
            int diff = std::abs(a[i * 4 + c] - b[i * 4 + c]);
            total += diff;
            pixelWorst = std::max(pixelWorst, diff);
        }
        d.worst = std::max(d.worst, static_cast<double>(pixelWorst));
        far += pixelWorst > 24;
    }
    d.mean = total / (static_cast<double>(pixels) * 3.0);
    d.farShare = static_cast<double>(far) / static_cast<double>(pixels);
    return d;
}

struct SoundMatch {
    long lag = 0;               // decoded sample i matches reference sample i - lag
    double relativeError = 1.0; // RMS of the difference / RMS of the reference, at that lag
};

// Where `decoded` lines up with `reference` (both interleaved, `channels` wide):
// the shift within +-maxLag samples that correlates best over a stretch in the
// middle, and how far the two differ there.
inline SoundMatch matchSound(const std::vector<float>& decoded, const std::vector<float>& reference,
                             int channels, long maxLag) {
    SoundMatch m;
    const long frames = static_cast<long>(std::min(decoded.size(), reference.size())) / channels;
    const long length = std::min(16384L, frames - 2 * maxLag);
    if (length <= 0)
        return m;
    const long from = (frames - length) / 2;
    auto at = [&](const std::vector<float>& s, long frame) {
        return static_cast<double>(s[static_cast<size_t>(frame * channels)]);
    };
    double best = -1e300;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (long i = from; i < from + length; ++i)
            sum += at(decoded, i + lag) * at(reference, i);
        if (sum > best) {
            best = sum;
            m.lag = lag;
        }
    }
    double error = 0.0, energy = 0.0;
    for (long i = from; i < from + length; ++i)
        for (int c = 0; c < channels; ++c) {
            double r = reference[static_cast<size_t>(i * channels + c)];
            double d = decoded[static_cast<size_t>((i + m.lag) * channels + c)];
            error += (d - r) * (d - r);
            energy += r * r;
        }
    m.relativeError = energy > 0 ? std::sqrt(error / energy) : 1.0;
    return m;
}

} // namespace canopy_test
