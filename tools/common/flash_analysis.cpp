// The flash counter: block luminance, monotonic runs per block, screen
// transitions by area, and flashes per one-second window.
#include "common/flash_analysis.h"

#include <algorithm>
#include <cmath>

namespace canopy::tools {
namespace {

// sRGB byte to linear light, by table: a frame has hundreds of thousands of pixels.
struct Linear {
    double value[256];
    Linear() {
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            value[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
    }
};
const Linear kLinear;

} // namespace

double relativeLuminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0.2126 * kLinear.value[r] + 0.7152 * kLinear.value[g] + 0.0722 * kLinear.value[b];
}

FlashCounter::FlashCounter(double fps)
    : fps_(fps > 0 ? fps : 1), blocks_(static_cast<size_t>(kFlashGridColumns * kFlashGridRows)) {}

void FlashCounter::addFrame(const std::uint8_t* pixels, int width, int height, int channels) {
    const long frame = frameCount_++;
    if (width <= 0 || height <= 0)
        return;
    std::vector<double> sum(blocks_.size(), 0.0);
    std::vector<long> count(blocks_.size(), 0);
    for (int y = 0; y < height; ++y) {
        const int row = std::min(kFlashGridRows - 1, y * kFlashGridRows / height);
        const std::uint8_t* p = pixels + static_cast<size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x, p += channels) {
            const int column = std::min(kFlashGridColumns - 1, x * kFlashGridColumns / width);
            const size_t k = static_cast<size_t>(row * kFlashGridColumns + column);
            sum[k] += relativeLuminance(p[0], p[1], p[2]);
            ++count[k];
        }
    }

    const long gather = std::max(1L, std::lround(kGatherSeconds * fps_));
    int rising = 0, falling = 0;
    for (size_t k = 0; k < blocks_.size(); ++k) {
        Block& b = blocks_[k];
        const double l = count[k] ? sum[k] / static_cast<double>(count[k]) : 0.0;
        if (b.last < 0) {
            b.runStart = b.last = l;
            continue;
        }
        const double step = l - b.last;
        const int direction = step > 0 ? 1 : (step < 0 ? -1 : 0);
        if (direction != 0 && direction != b.runDirection) {
            // A turn: the new run starts at the extreme the old one reached.
            b.runStart = b.last;
            b.runDirection = direction;
            b.counted = false;
        }
        b.last = l;
        const double moved = std::fabs(l - b.runStart);
        if (!b.counted && moved >= kFlashLuminanceStep &&
            std::min(l, b.runStart) < kFlashDarkLimit) {
            b.counted = true;
            b.eventFrame = frame;
            b.eventDirection = b.runDirection;
        }
        if (b.eventFrame >= 0 && frame - b.eventFrame < gather) {
            if (b.eventDirection > 0)
                ++rising;
            else
                ++falling;
        }
    }

    const double needed = kFlashAreaShare * static_cast<double>(blocks_.size());
    for (int direction : {1, -1}) {
        if ((direction > 0 ? rising : falling) <= needed)
            continue;
        transitions_.push_back({frame, direction});
        for (Block& b : blocks_)
            if (b.eventDirection == direction)
                b.eventFrame = -1; // used up by this screen transition
    }
}

int FlashCounter::flashesInWindow(long startFrame) const {
    const long end = startFrame + std::max(1L, std::lround(fps_));
    int flashes = 0;
    int previous = 0;
    for (const Transition& t : transitions_) {
        if (t.frame < startFrame || t.frame >= end)
            continue;
        if (previous != 0 && t.direction != previous) {
            ++flashes;
            previous = 0; // a pair is complete; the next pair needs two more changes
        } else {
            previous = t.direction;
        }
    }
    return flashes;
}

int FlashCounter::maxFlashes(long* atFrame) const {
    int best = 0;
    long bestAt = 0;
    for (const Transition& t : transitions_) {
        int n = flashesInWindow(t.frame);
        if (n > best) {
            best = n;
            bestAt = t.frame;
        }
    }
    if (atFrame)
        *atFrame = bestAt;
    return best;
}

} // namespace canopy::tools
