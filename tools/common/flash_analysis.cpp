// The flash counter: block colour, monotonic runs per block in luminance and in
// red, screen transitions by area, flashes per one-second window of the frames'
// own times, and the verdict.
#include "common/flash_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// Times closer than this are taken as equal (timestamps pass through doubles).
constexpr double kTimeSlack = 1e-9;

// CIE 1976 u'v' of linear sRGB (D65). Black has no chromaticity: it is taken as
// the white point's, an achromatic state.
void chromaticity(double r, double g, double b, double& u, double& v) {
    double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    if (x + 15 * y + 3 * z <= 1e-12)
        x = 0.9505, y = 1.0, z = 1.0890; // white
    const double d = x + 15 * y + 3 * z;
    u = 4 * x / d;
    v = 9 * y / d;
}

std::string secondsText(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", t);
    return text;
}

} // namespace

double linearLight(std::uint8_t value) {
    return kLinear.value[value];
}

double relativeLuminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0.2126 * kLinear.value[r] + 0.7152 * kLinear.value[g] + 0.0722 * kLinear.value[b];
}

template <typename Moved>
void FlashCounter::follow(Block& b, double value, double time, Moved moved) {
    if (b.last < 0) {
        b.runStart = b.last = value;
        b.startU = b.lastU;
        b.startV = b.lastV;
        b.startRatio = b.lastRatio;
        return;
    }
    const double step = value - b.last;
    const int direction = step > 0 ? 1 : (step < 0 ? -1 : 0);
    if (direction != 0 && direction != b.runDirection) {
        // A turn: the new run starts at the extreme the old one reached.
        b.runStart = b.last;
        b.startU = b.lastU;
        b.startV = b.lastV;
        b.startRatio = b.lastRatio;
        b.runDirection = direction;
        b.counted = false;
    }
    b.last = value;
    if (!b.counted && b.runDirection != 0 && moved(b)) {
        b.counted = true;
        b.hasEvent = true;
        b.eventTime = time;
        b.eventDirection = b.runDirection;
    }
}

void FlashCounter::addFrame(const std::uint8_t* pixels, int width, int height, int channels,
                            double time) {
    ++frames_;
    // Times past 30 000 years are a damaged file's; they stay countable.
    constexpr double kLatest = 1e12;
    time = std::isfinite(time) ? std::clamp(time, -kLatest, kLatest) : lastTime_;
    if (frames_ > 1)
        time = std::max(time, lastTime_);
    lastTime_ = time;
    lastFrameOfSecond_[static_cast<long>(std::floor(time))] = time;
    if (width <= 0 || height <= 0 || !pixels)
        return;

    const size_t blocks = static_cast<size_t>(kFlashGridColumns) * kFlashGridRows;
    if (general_.blocks.empty()) {
        general_.blocks.resize(blocks);
        red_.blocks.resize(blocks);
    }
    std::vector<double> sum(blocks * 3, 0.0);
    std::vector<long> count(blocks, 0);
    for (int y = 0; y < height; ++y) {
        const int row = std::min(kFlashGridRows - 1, y * kFlashGridRows / height);
        const std::uint8_t* p = pixels + static_cast<size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x, p += channels) {
            const int column = std::min(kFlashGridColumns - 1, x * kFlashGridColumns / width);
            const size_t k = static_cast<size_t>(row * kFlashGridColumns + column);
            sum[3 * k] += kLinear.value[p[0]];
            sum[3 * k + 1] += kLinear.value[p[1]];
            sum[3 * k + 2] += kLinear.value[p[2]];
            ++count[k];
        }
    }

    for (size_t k = 0; k < blocks; ++k) {
        const double n = count[k] ? static_cast<double>(count[k]) : 1.0;
        const double r = sum[3 * k] / n, g = sum[3 * k + 1] / n, b = sum[3 * k + 2] / n;
        const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double red = std::max(0.0, r - g - b);
        const double ratio = r + g + b > 1e-12 ? r / (r + g + b) : 1.0 / 3.0;
        double u = 0, v = 0;
        chromaticity(r, g, b, u, v);

        Block& lb = general_.blocks[k];
        follow(lb, luminance, time, [&](const Block& s) {
            return std::fabs(luminance - s.runStart) >= kFlashLuminanceStep &&
                   std::min(luminance, s.runStart) < kFlashDarkLimit;
        });

        Block& rb = red_.blocks[k];
        follow(rb, red, time, [&](const Block& s) {
            return std::fabs(red - s.runStart) > kRedScaleStep &&
                   std::max(ratio, s.startRatio) >= kSaturatedRed &&
                   std::hypot(u - s.startU, v - s.startV) > kRedChromaStep;
        });
        // The state this frame leaves, where a run that turns here starts.
        rb.lastU = u;
        rb.lastV = v;
        rb.lastRatio = ratio;
    }
    gather(general_, time);
    gather(red_, time);
}

void FlashCounter::gather(Track& track, double time) {
    int rising = 0, falling = 0;
    for (const Block& b : track.blocks)
        if (b.hasEvent && time - b.eventTime < kGatherSeconds - kTimeSlack)
            ++(b.eventDirection > 0 ? rising : falling);
    const double needed = kFlashAreaShare * static_cast<double>(track.blocks.size());
    for (int direction : {1, -1}) {
        if ((direction > 0 ? rising : falling) <= needed)
            continue;
        track.transitions.push_back({time, direction});
        for (Block& b : track.blocks)
            if (b.eventDirection == direction)
                b.hasEvent = false; // used up by this screen transition
    }
}

int FlashCounter::flashesIn(const std::vector<Transition>& transitions, double start) {
    auto it = std::lower_bound(transitions.begin(), transitions.end(), start - kTimeSlack,
                               [](const Transition& t, double value) { return t.time < value; });
    const double end = start + 1.0 - kTimeSlack;
    int flashes = 0;
    int previous = 0;
    for (; it != transitions.end() && it->time < end; ++it) {
        if (previous != 0 && it->direction != previous) {
            ++flashes;
            previous = 0; // a pair is complete; the next pair needs two more changes
        } else {
            previous = it->direction;
        }
    }
    return flashes;
}

int FlashCounter::flashesInWindow(double start) const {
    return flashesIn(general_.transitions, start);
}

int FlashCounter::redFlashesInWindow(double start) const {
    return flashesIn(red_.transitions, start);
}

// The windows that start in `second` are those from each of its frames. Adding
// transitions at a window's end never lowers its count, so the worst of them
// starts at one of the second's transitions, or at its last frame (which reaches
// furthest into the next second).
int FlashCounter::worstStartingIn(const std::vector<Transition>& transitions, long second,
                                  double* at) const {
    auto frame = lastFrameOfSecond_.find(second);
    if (frame == lastFrameOfSecond_.end())
        return 0;
    auto firstFrom = [&](double start) {
        return std::lower_bound(transitions.begin(), transitions.end(), start - kTimeSlack,
                                [](const Transition& t, double value) { return t.time < value; });
    };
    int best = 0;
    double bestAt = static_cast<double>(second);
    for (auto it = firstFrom(static_cast<double>(second));
         it != transitions.end() && it->time <= frame->second + kTimeSlack; ++it) {
        const int n = flashesIn(transitions, it->time);
        if (n > best) {
            best = n;
            bestAt = it->time;
        }
    }
    const int last = flashesIn(transitions, frame->second);
    if (last > best) {
        best = last;
        bestAt = firstFrom(frame->second)->time; // last > 0: there is one
    }
    if (at)
        *at = bestAt;
    return best;
}

std::vector<FlashCounter::Second> FlashCounter::seconds() const {
    std::vector<Second> out;
    out.reserve(lastFrameOfSecond_.size());
    for (const auto& [second, lastFrame] : lastFrameOfSecond_)
        out.push_back({second, worstStartingIn(general_.transitions, second),
                       worstStartingIn(red_.transitions, second)});
    return out;
}

FlashCounter::Worst FlashCounter::worstOf(const std::vector<Transition>& transitions) const {
    Worst worst;
    for (const auto& [second, lastFrame] : lastFrameOfSecond_) {
        double at = 0;
        const int n = worstStartingIn(transitions, second, &at);
        if (n > worst.flashes) {
            worst.flashes = n;
            worst.at = at;
        }
    }
    return worst;
}

FlashCounter::Worst FlashCounter::worst() const {
    return worstOf(general_.transitions);
}

FlashCounter::Worst FlashCounter::worstRed() const {
    return worstOf(red_.transitions);
}

const char* verdictName(FlashVerdict::Kind kind) {
    switch (kind) {
    case FlashVerdict::Kind::Pass:
        return "pass";
    case FlashVerdict::Kind::Warning:
        return "warning";
    case FlashVerdict::Kind::Fail:
        return "fail";
    }
    return "?";
}

FlashVerdict judgeFlashes(const FlashCounter& counter) {
    FlashVerdict verdict;
    const std::vector<FlashCounter::Second> seconds = counter.seconds();
    const FlashCounter::Worst general = counter.worst();
    const FlashCounter::Worst red = counter.worstRed();

    // Long runs of flashing: seconds of kWarnFlashes or more (general or red), in
    // kExtendedSeconds of any kExtendedSpan seconds (seconds without frames count 0).
    std::map<long, bool> flashing;
    for (const FlashCounter::Second& s : seconds)
        flashing[s.second] = std::max(s.flashes, s.redFlashes) >= kWarnFlashes;
    auto isFlashing = [&](long second) {
        auto it = flashing.find(second);
        return it != flashing.end() && it->second;
    };
    for (const auto& [second, on] : flashing) {
        if (!on)
            continue;
        // Every span of kExtendedSpan seconds that starts at this flashing second.
        long from = -1, to = -1;
        int count = 0;
        for (long s = second; s < second + kExtendedSpan; ++s)
            if (isFlashing(s)) {
                ++count;
                if (from < 0)
                    from = s;
                to = s + 1;
            }
        if (count < kExtendedSeconds)
            continue;
        if (!verdict.extended.empty() && from <= verdict.extended.back().second)
            verdict.extended.back().second = std::max(verdict.extended.back().second, to);
        else
            verdict.extended.emplace_back(from, to);
    }

    if (general.flashes > kFailFlashes || red.flashes > kFailFlashes) {
        verdict.kind = FlashVerdict::Kind::Fail;
        const bool byGeneral = general.flashes > kFailFlashes;
        const FlashCounter::Worst& w = byGeneral ? general : red;
        verdict.reason = std::to_string(w.flashes) + (byGeneral ? " flashes" : " red flashes") +
                         " in one second from " + secondsText(w.at) + " s; more than " +
                         std::to_string(kFailFlashes) + " fail";
    } else if (!verdict.extended.empty()) {
        verdict.kind = FlashVerdict::Kind::Warning;
        verdict.reason = "flashing held from " + std::to_string(verdict.extended[0].first) +
                         " to " + std::to_string(verdict.extended[0].second) + " s";
    } else if (general.flashes >= kWarnFlashes || red.flashes >= kWarnFlashes) {
        verdict.kind = FlashVerdict::Kind::Warning;
        const bool byGeneral = general.flashes >= red.flashes;
        const FlashCounter::Worst& w = byGeneral ? general : red;
        verdict.reason = std::to_string(w.flashes) + (byGeneral ? " flashes" : " red flashes") +
                         " in one second from " + secondsText(w.at) + " s";
    }
    return verdict;
}

} // namespace canopy::tools
