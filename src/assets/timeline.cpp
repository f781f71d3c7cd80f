// TimeLine: reads a keyframe curve from a text stream, normalises its times to 0..1
// and turns each span into a cubic Hermite polynomial. Needs only the standard library.
#include "assets/timeline.h"

#include "platform/file_check.h"
#include "platform/report.h"

#include <cstddef>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

// Every step below is rounded to float on its own; a fused multiply-add would change
// the last bits of the coefficients. GCC in ISO mode does not contract; clang would.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace {

// The slope given to a tangent whose handle sits on its key (a near-vertical tangent).
constexpr float kVerticalSlope = 5729578.0f;
// The float nearest to 1/3: handles move to a third of their distance.
constexpr float kHandleScale = 0.33333334f;

// Slope from a key (time, value) to one of its handles; a handle on the key's time
// gives the near-vertical slope instead of a division by zero.
float handleSlope(float keyTime, float keyValue, float handleTime, float handleValue) {
    const float dt = handleTime - keyTime;
    if (dt == 0.0f)
        return kVerticalSlope;
    const float dv = handleValue - keyValue;
    return dv / dt;
}

// One handle coordinate moved to the opposite side of its key, at a third of its distance.
float mirrorThird(float key, float handle) {
    const float distance = key - handle;
    const float scaled = distance * kHandleScale;
    return key + scaled;
}

} // namespace

void TimeLine::load(std::istream& in) {
    load(in, nullptr);
}

bool TimeLine::loadFile(const char* fileName) {
    canopy::ReadFile file = canopy::openReadFileOrRefuse(fileName);
    if (file.nonFileKind()) {
        keys.clear();
        segments.clear();
        return false;
    }
    canopy::FileStream in(std::move(file));
    return load(in, fileName);
}

bool TimeLine::load(std::istream& in, const char* name) {
    keys.clear();
    segments.clear();
    const char* shownName = name && *name ? name : "(curve stream)";
    try {
        return loadKeys(in, shownName);
    } catch (const std::bad_alloc&) {
        // Keys arrive one by one, so only a file larger than the free memory gets
        // here: refused like any other bad file, with what was read released.
        std::vector<TimeLineKey>().swap(keys);
        std::vector<TimeLineSegment>().swap(segments);
        canopy::reportFile(shownName, "not enough memory to read the curve");
        return false;
    }
}

bool TimeLine::loadKeys(std::istream& in, const char* name) {
    std::ostringstream problem;
    int count = 0;
    if (!in) {
        problem << "curve file cannot be opened or read";
    } else if (!(in >> count)) {
        problem << "curve has no readable key count";
    } else {
        // Temporaries set once, before the loop. A group that cannot be read in full
        // is not appended: a file cut short keeps the keys it completes, and a huge
        // count allocates only as keys actually arrive.
        float inTime = 0.0f, inValue = 0.0f, time = 0.0f, value = 0.0f, outTime = 0.0f,
              outValue = 0.0f;
        for (int k = 0; k < count; ++k) {
            if (!(in >> inTime >> inValue >> time >> value >> outTime >> outValue)) {
                if (in.eof())
                    problem << "curve cut short after " << k << " of " << count << " keys";
                else
                    problem << "curve has an unreadable number in key " << k + 1 << " of " << count;
                break;
            }
            keys.push_back(TimeLineKey{time, value, inTime, inValue, outTime, outValue});
        }
        if (problem.tellp() == 0 && count < 2)
            problem << "curve key count is " << count << ", needs at least 2";
    }

    // Checked on the file's times, before normalisation changes them.
    if (problem.tellp() == 0) {
        for (std::size_t j = 1; j < keys.size(); ++j) {
            if (!(keys[j].time > keys[j - 1].time)) {
                problem << "curve key " << j + 1 << " at time " << keys[j].time
                        << " does not come after " << keys[j - 1].time;
                break;
            }
        }
    }
    if (problem.tellp() == 0 && !keys.empty() && keys[0].time <= 0.0f && keys.back().time == 0.0f)
        problem << "curve ends at time 0 and cannot be scaled to 0..1";

    prepare();

    if (problem.tellp() == 0)
        return true;
    canopy::reportFile(name, "%s", problem.str().c_str());
    return false;
}

void TimeLine::prepare() {
    segments.clear();
    if (keys.empty())
        return;

    const float start = keys[0].time;
    std::cout << "start diff = " << static_cast<double>(start) << std::endl;
    if (start > 0.0f) {
        for (TimeLineKey& k : keys) {
            k.time -= start;
            k.inTime -= start;
            k.outTime -= start;
        }
    }

    const float length = keys.back().time;
    if (length != 1.0f) {
        std::cout << "len diff = " << static_cast<double>(length) << std::endl;
        // A zero length (one key, or a last key at time 0) is left unscaled rather
        // than divided by.
        if (length != 0.0f) {
            for (TimeLineKey& k : keys) {
                k.time /= length;
                k.inTime /= length;
                k.outTime /= length;
            }
        }
    }

    for (TimeLineKey& k : keys) {
        k.inTime = mirrorThird(k.time, k.inTime);
        k.inValue = mirrorThird(k.value, k.inValue);
        k.outTime = mirrorThird(k.time, k.outTime);
        k.outValue = mirrorThird(k.value, k.outValue);
    }

    segments.resize(keys.size() - 1);
    for (std::size_t j = 0; j + 1 < keys.size(); ++j)
        segments[j] = buildSegment(keys[j], keys[j + 1]);
}

TimeLineSegment TimeLine::buildSegment(const TimeLineKey& k0, const TimeLineKey& k1) {
    const float m0 = handleSlope(k0.time, k0.value, k0.outTime, k0.outValue);
    const float m1 = handleSlope(k1.time, k1.value, k1.inTime, k1.inValue);
    const float dt = k1.time - k0.time;
    const float dv = k1.value - k0.value;
    const float dtSquared = dt * dt;
    if (dtSquared == 0.0f) {
        // A zero-length span (or one too short to square in float) has no cubic;
        // it holds the first key's value instead of dividing by zero.
        return TimeLineSegment{k0.time, 0.0f, 0.0f, 0.0f, k0.value};
    }
    const float inv = 1.0f / dtSquared;

    // a = inv * (m0*dt + m1*dt - dv - dv) / dt, left to right, one rounding per step.
    const float m0dt = m0 * dt;
    const float m1dt = m1 * dt;
    const float slopes = m0dt + m1dt;
    const float minusOnce = slopes - dv;
    const float minusTwice = minusOnce - dv;
    const float aScaled = inv * minusTwice;
    const float a = aScaled / dt;

    // b = inv * (3*dv - 2*m0*dt - m1*dt).
    const float threeDv = 3.0f * dv;
    const float twoM0 = 2.0f * m0;
    const float twoM0dt = twoM0 * dt;
    const float bSum = threeDv - twoM0dt;
    const float bSum2 = bSum - m1dt;
    const float b = inv * bSum2;

    return TimeLineSegment{k0.time, a, b, m0, k0.value};
}

float TimeLine::eval(float t) const {
    if (keys.empty())
        return 0.0f;
    if (t < 0.0f)
        return keys[0].value;
    if (t > 1.0f)
        return keys.back().value;
    const std::size_t usable =
        segments.size() < keys.size() - 1 ? segments.size() : keys.size() - 1;
    if (usable == 0)
        return keys[0].value;
    // The bound only matters for a curve whose last key is not at 1 (a bad file);
    // otherwise the search stops at the last key by itself.
    std::size_t i = 0;
    while (i + 1 < usable && t > keys[i + 1].time)
        ++i;
    const TimeLineSegment& s = segments[i];
    const float x = t - s.startTime;
    float r = s.a * x;
    r = r + s.b;
    r = r * x;
    r = r + s.c;
    r = r * x;
    r = r + s.d;
    return r;
}
