// The flash counter: block colour, monotonic runs per block in luminance and in
// red, screen transitions by area, transitions per one-second window of the
// frames' own times, held flashing picture by picture, and the verdict.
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
    frameTimes_.push_back(time);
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

int FlashCounter::transitionsBetween(const std::vector<Transition>& transitions, double from,
                                     double to) {
    auto it = std::lower_bound(transitions.begin(), transitions.end(), from - kTimeSlack,
                               [](const Transition& t, double value) { return t.time < value; });
    int counted = 0;
    int previous = 0;
    for (; it != transitions.end() && it->time < to - kTimeSlack; ++it)
        if (it->direction != previous) {
            ++counted;
            previous = it->direction;
        }
    return counted;
}

int FlashCounter::transitionsIn(const std::vector<Transition>& transitions, double start) {
    return transitionsBetween(transitions, start, start + 1.0);
}

int FlashCounter::transitionsInWindow(double start) const {
    return transitionsIn(general_.transitions, start);
}

int FlashCounter::redTransitionsInWindow(double start) const {
    return transitionsIn(red_.transitions, start);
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
        const int n = transitionsIn(transitions, it->time);
        if (n > best) {
            best = n;
            bestAt = it->time;
        }
    }
    const int last = transitionsIn(transitions, frame->second);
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
        if (n > worst.transitions) {
            worst.transitions = n;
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

std::vector<std::pair<double, double>> FlashCounter::heldFlashing() const {
    // The flashing pictures' time, as disjoint [from, to) intervals: each picture
    // until the next, the last one for as long as the one before it.
    std::vector<std::pair<double, double>> flashing;
    const size_t n = frameTimes_.size();
    for (size_t i = 0; i < n; ++i) {
        const double t = frameTimes_[i];
        const double before = t - 1.0 + 2 * kTimeSlack, through = t + 2 * kTimeSlack;
        const int count = std::max(transitionsBetween(general_.transitions, before, through),
                                   transitionsBetween(red_.transitions, before, through));
        if (count < kHeldTransitions)
            continue;
        const double end =
            i + 1 < n ? frameTimes_[i + 1] : t + (n > 1 ? t - frameTimes_[n - 2] : 0.0);
        if (end <= t)
            continue;
        if (!flashing.empty() && t <= flashing.back().second + kTimeSlack)
            flashing.back().second = std::max(flashing.back().second, end);
        else
            flashing.emplace_back(t, end);
    }
    if (flashing.empty())
        return {};

    // Flashing time before x, by the intervals' running sums.
    std::vector<double> sums(flashing.size() + 1, 0.0);
    for (size_t k = 0; k < flashing.size(); ++k)
        sums[k + 1] = sums[k] + flashing[k].second - flashing[k].first;
    auto before = [&](double x) {
        auto it = std::upper_bound(flashing.begin(), flashing.end(), x,
                                   [](double v, const auto& f) { return v < f.first; });
        const size_t k = static_cast<size_t>(it - flashing.begin()); // intervals starting <= x
        if (k == 0)
            return 0.0;
        const auto& f = flashing[k - 1];
        return sums[k - 1] + std::min(x, f.second) - f.first;
    };
    auto covered = [&](double s) { return before(s + kHeldSpan) - before(s); };

    // The covered time of the span [s, s + kHeldSpan) is linear in s between the
    // points where a span's edge meets an interval's: the spans that hold enough
    // form ranges of s found piece by piece.
    std::vector<double> points;
    for (const auto& [from, to] : flashing)
        for (double x : {from, to, from - kHeldSpan, to - kHeldSpan})
            points.push_back(x);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    constexpr double kEnough = kHeldSeconds - 1e-9;
    std::vector<std::pair<double, double>> spans; // ranges of s, then of the spans' time
    auto add = [&spans](double from, double to) {
        if (!spans.empty() && from <= spans.back().second + kTimeSlack)
            spans.back().second = std::max(spans.back().second, to);
        else
            spans.emplace_back(from, to);
    };
    for (size_t k = 0; k < points.size(); ++k) {
        const double p = points[k];
        const double cp = covered(p);
        if (k + 1 == points.size()) {
            if (cp >= kEnough)
                add(p, p);
            break;
        }
        const double q = points[k + 1];
        const double cq = covered(q);
        if (cp < kEnough && cq < kEnough)
            continue;
        // Where the line from (p, cp) to (q, cq) reaches kEnough.
        const double cross = cq != cp ? p + (kEnough - cp) * (q - p) / (cq - cp) : p;
        add(cp >= kEnough ? p : std::clamp(cross, p, q),
            cq >= kEnough ? q : std::clamp(cross, p, q));
    }

    // Each range of starts is the time its spans cover; the stretch is the
    // flashing inside it.
    std::vector<std::pair<double, double>> held;
    for (const auto& [first, last] : spans) {
        const double from = first, to = last + kHeldSpan;
        double start = -1, end = -1;
        for (const auto& [a, b] : flashing) {
            if (b <= from || a >= to)
                continue;
            if (start < 0)
                start = std::max(a, from);
            end = std::min(b, to);
        }
        if (start < 0)
            continue;
        if (!held.empty() && start <= held.back().second + kTimeSlack)
            held.back().second = std::max(held.back().second, end);
        else
            held.emplace_back(start, end);
    }
    return held;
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
    const FlashCounter::Worst general = counter.worst();
    const FlashCounter::Worst red = counter.worstRed();
    verdict.held = counter.heldFlashing();

    auto say = [](const FlashCounter::Worst& w, bool isRed) {
        char flashes[32];
        std::snprintf(flashes, sizeof flashes, "%g", w.transitions / 2.0);
        return std::to_string(w.transitions) + (isRed ? " red transitions (" : " transitions (") +
               flashes + " flashes) in one second from " + secondsText(w.at) + " s";
    };
    if (general.transitions > kFailTransitions || red.transitions > kFailTransitions) {
        verdict.kind = FlashVerdict::Kind::Fail;
        const bool byGeneral = general.transitions > kFailTransitions;
        verdict.reason = say(byGeneral ? general : red, !byGeneral) + "; more than " +
                         std::to_string(kFailTransitions) + " fail";
    } else if (!verdict.held.empty()) {
        verdict.kind = FlashVerdict::Kind::Fail;
        auto longest = std::max_element(
            verdict.held.begin(), verdict.held.end(),
            [](const auto& a, const auto& b) { return a.second - a.first < b.second - b.first; });
        verdict.reason = "flashing held from " + secondsText(longest->first) + " to " +
                         secondsText(longest->second) + " s (" +
                         secondsText(longest->second - longest->first) + " s); " +
                         std::to_string(static_cast<int>(kHeldSeconds)) + " s of any " +
                         std::to_string(static_cast<int>(kHeldSpan)) + " fail";
    } else if (general.transitions == kFailTransitions || red.transitions == kFailTransitions) {
        verdict.kind = FlashVerdict::Kind::Warning;
        const bool byGeneral = general.transitions >= red.transitions;
        verdict.reason = say(byGeneral ? general : red, !byGeneral) + ", at the limit";
    }
    return verdict;
}

} // namespace canopy::tools
