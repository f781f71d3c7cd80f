// TimeLine: normalisation and its information lines, segment coefficients against an
// independent Hermite computation, evaluation at and between keys, and bad files.
#include "assets/timeline.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

// The nearest float to one third. The mirrored handles are compared for exact equality, so a
// literal that rounds to a neighbouring float would fail those checks.
constexpr float kThird = 0.33333334f;
// Stands in for the slope when a handle shares its key's time, where dividing by the time
// difference would divide by zero. It is a whole number that float and double both hold exactly,
// so the float and double helpers use the same slope.
constexpr float kVertical = 5729578.0f;

// What one load leaves behind: the curve itself, the return value, and the text each standard
// stream received meanwhile.
struct Loaded {
    TimeLine curve;
    bool ok = false;
    std::string out;
    std::string err;
};

// Runs load on text held in memory. Both streams are redirected before the call and their text is
// copied into the result before the captures go out of scope, so nothing reaches the test's own
// output.
Loaded loadText(const std::string& text, const char* name = "test.data") {
    Loaded r;
    std::istringstream in(text);
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    r.ok = r.curve.load(in, name);
    r.out = out.text();
    r.err = err.text();
    return r;
}

// The coefficient steps, each result forced through a float store, so a
// fused multiply-add or a reordering in the library shows as a bit difference.
TimeLineSegment stepwiseSegment(const TimeLineKey& k0, const TimeLineKey& k1) {
    // Each assignment to a volatile float must be stored, which rounds it and keeps the compiler
    // from folding two steps into one. The order of the statements is therefore part of the
    // expected value.
    volatile float t;
    // Both slopes start as the near-vertical one and are replaced only if the handle's time
    // differs from its key's.
    float m0 = kVertical, m1 = kVertical;
    t = k0.outTime - k0.time;
    // The test is for exact zero, so even a tiny time difference is divided normally.
    if (t != 0.0f) {
        const float den = t;
        t = k0.outValue - k0.value;
        m0 = t / den;
    }
    t = k1.inTime - k1.time;
    if (t != 0.0f) {
        const float den = t;
        t = k1.inValue - k1.value;
        m1 = t / den;
    }
    const float dt = k1.time - k0.time;
    const float dv = k1.value - k0.value;
    t = dt * dt;
    // With inv = 1 / dt^2, the steps below give a = (m0 dt + m1 dt - 2 dv) / dt^3 and b = (3 dv -
    // 2 m0 dt - m1 dt) / dt^2. dt must not be zero.
    const float inv = 1.0f / t;
    volatile float m0dt = m0 * dt;
    volatile float m1dt = m1 * dt;
    t = m0dt + m1dt;
    // dv is taken off twice instead of once as 2 * dv, because the two forms can round differently
    // in the last bit.
    t = t - dv;
    t = t - dv;
    t = inv * t;
    const float a = t / dt;
    volatile float twoM0dt = 2.0f * m0;
    twoM0dt = twoM0dt * dt;
    t = 3.0f * dv;
    t = t - twoM0dt;
    t = t - m1dt;
    const float b = inv * t;
    return TimeLineSegment{k0.time, a, b, m0, k0.value};
}

// Textbook cubic Hermite in double, expanded to x^3, x^2, x, 1 around k0.time.
struct DoubleCubic {
    double a, b, c, d;
};

// Slope of the line through a key and its handle. The parameters are double, so float coordinates
// are widened before the subtraction and the difference is not rounded to float.
double slopeTo(double t0, double v0, double t1, double v1) {
    return t1 == t0 ? kVertical : (v1 - v0) / (t1 - t0);
}

// Shares no arithmetic with stepwiseSegment, so a wrong formula there cannot hide here. The key
// times must differ, as h is a divisor.
DoubleCubic hermite(const TimeLineKey& k0, const TimeLineKey& k1) {
    const double m0 = slopeTo(k0.time, k0.value, k0.outTime, k0.outValue);
    const double m1 = slopeTo(k1.time, k1.value, k1.inTime, k1.inValue);
    const double h = double(k1.time) - k0.time;
    const double p0 = k0.value, p1 = k1.value;
    // p(x) = h00(s) p0 + h10(s) h m0 + h01(s) p1 + h11(s) h m1, s = x / h.
    return DoubleCubic{(2 * p0 - 2 * p1) / (h * h * h) + (m0 + m1) / (h * h),
                       (3 * p1 - 3 * p0) / (h * h) - (2 * m0 + m1) / h, m0, p0};
}

// x is the distance from the segment's first key, not the time on the whole curve.
double evalCubic(const DoubleCubic& c, double x) {
    return ((c.a * x + c.b) * x + c.c) * x + c.d;
}

// Evaluates the segment from the inside out, ((a x + b) x + c) x + d, rounding to float after
// every multiplication and addition. Tests compare eval with it by EXPECT_EQ, so another grouping
// of the terms would break them.
float nestedPolynomial(const TimeLineSegment& s, float t) {
    volatile float r;
    const float x = t - s.startTime;
    r = s.a * x;
    r = r + s.b;
    r = r * x;
    r = r + s.c;
    r = r * x;
    r = r + s.d;
    return r;
}

// Takes the coordinates in the order of the struct, with the key's own time and value first. Curve
// files put the in handle first, so numbers cannot be copied from a file string into this call
// unchanged.
TimeLineKey key(float time, float value, float inTime, float inValue, float outTime,
                float outValue) {
    return TimeLineKey{time, value, inTime, inValue, outTime, outValue};
}

} // namespace

// The first key's time is subtracted unless it is negative, then all times are divided by the last
// key's time. Keys at 2, 4, 6 become 0, 2, 4 and then 0, 0.5, 1. Keys at -2, 1, 4 are not shifted
// and become -0.5, 0.25, 1, so the printed length is 4, the last time, and not the span of 6.
TEST(TimeLineLoad, NormalisesTimesAndPrintsTheInformationLines) {
    struct Case {
        const char* what;
        const char* file;
        const char* out;
        std::vector<float> times;
    };
    // The length line is expected only where the last time differs from 1 after the shift. The
    // start line is expected in every case, even for a shift of 0.
    const Case cases[] = {
        {"keys 0..1: no shift, no scale",
         "2  -0.1 0 0 0 0.1 0.1   0.9 0.9 1 1 1.1 1.1",
         "start diff = 0\n",
         {0.0f, 1.0f}},
        {"keys 2..6",
         "3  1 0 2 0 3 1  3 1 4 1 5 1  5 2 6 2 7 2",
         "start diff = 2\nlen diff = 4\n",
         {0.0f, 0.5f, 1.0f}},
        {"first key negative: not shifted",
         "3  -3 0 -2 0 -1 1  0 0 1 1 2 2  3 1 4 1 5 1",
         "start diff = -2\nlen diff = 4\n",
         {-0.5f, 0.25f, 1.0f}},
        {"keys 0..10",
         "3 0 0 0 0 1 1  2 0 3 1 4 1  9 0 10 1 11 1",
         "start diff = 0\nlen diff = 10\n",
         {0.0f, 0.3f, 1.0f}},
        {"six significant digits, length exactly 1 after the shift",
         "2  0 0 1234567 0 1234568 0  1234567 0 1234568 1 1234569 1",
         "start diff = 1.23457e+06\n",
         {0.0f, 1.0f}},
        {"small start",
         "2  0 0 0.000012345 0 1 0  1 0 2 1 3 1",
         "start diff = 1.2345e-05\nlen diff = 1.99999\n",
         {0.0f, 1.0f}},
        {"lines carry no meaning",
         "2\n0\t0\n0 0\n1 1\n\n1 1 1 1 2 2 trailing words",
         "start diff = 0\n",
         {0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded r = loadText(c.file);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        // These size checks are ASSERTs because the loop below indexes keys by the expected count.
        // Each pair of neighbouring keys gives one segment, hence one fewer.
        ASSERT_EQ(r.curve.keys.size(), c.times.size());
        ASSERT_EQ(r.curve.segments.size(), c.times.size() - 1);
        for (size_t k = 0; k < c.times.size(); ++k)
            EXPECT_EQ(r.curve.keys[k].time, c.times[k]) << "key " << k;
        // Exact equality matters here: evaluation up to time 1 relies on the last key sitting
        // there.
        EXPECT_EQ(r.curve.keys.back().time, 1.0f);
    }
}

// A handle is stored as key + (key - handle) / 3. The out time 0.9 of the key at 0 becomes about
// -0.3, and the out time 1.3 of the key at 1 becomes about 0.9. The keys already lie at 0 and 1,
// so normalisation leaves the handles alone.
TEST(TimeLineLoad, ReadsFileOrderAndMirrorsHandlesToAThird) {
    // File order: in time, in value, time, value, out time, out value.
    // Handle distances 0.3, 0.45, 0.9, 1.3: a third of them differs from x * K in float.
    const Loaded r = loadText("2  -0.3 -0.45 0 0 0.9 1.3   0.55 0.1 1 1.25 1.3 1.5");
    ASSERT_TRUE(r.ok);
    const TimeLineKey& k0 = r.curve.keys[0];
    const TimeLineKey& k1 = r.curve.keys[1];
    EXPECT_EQ(k0.value, 0.0f);
    EXPECT_EQ(k1.value, 1.25f);
    volatile float d;
    // Subtract, scale, add, each stored as a float before the next, so the expected value carries
    // the same three roundings the loader must produce.
    const auto mirrored = [&](float keyCoord, float handle) {
        d = keyCoord - handle;
        d = d * kThird;
        d = keyCoord + d;
        return static_cast<float>(d);
    };
    EXPECT_EQ(k0.inTime, mirrored(0.0f, -0.3f));
    EXPECT_EQ(k0.inValue, mirrored(0.0f, -0.45f));
    EXPECT_EQ(k0.outTime, mirrored(0.0f, 0.9f));
    EXPECT_EQ(k0.outValue, mirrored(0.0f, 1.3f));
    EXPECT_EQ(k1.inTime, mirrored(1.0f, 0.55f));
    EXPECT_EQ(k1.inValue, mirrored(1.25f, 0.1f));
    EXPECT_EQ(k1.outTime, mirrored(1.0f, 1.3f));
    EXPECT_EQ(k1.outValue, mirrored(1.25f, 1.5f));
    // The mirrored handle lies on the other side of the key: out handle before it.
    EXPECT_LT(k0.outTime, k0.time);
    EXPECT_GT(k1.inTime, k1.time);
}

// Checks each segment twice: bit for bit against the float steps, which pins the rounding, and
// within a tolerance against the double formula, which pins the mathematics.
TEST(TimeLineSegment, CoefficientsMatchCubicHermiteAndTheFloatSteps) {
    // The handles are written as load would leave them, already mirrored. In the first span the
    // out handle (-0.1, -0.2) gives slope 2 and the in handle (1.1, 1.3) gives slope 3, so a = 2 +
    // 3 - 2 = 3, b = 3 - 4 - 3 = -4 and c = 2, which add up to the second key's value 1.
    const std::pair<TimeLineKey, TimeLineKey> spans[] = {
        {key(0, 0, -0.1f, -0.1f, -0.1f, -0.2f), key(1, 1, 1.1f, 1.3f, 1.1f, 1.1f)},
        {key(0.25f, 2, 0.2f, 2, 0.2f, 1.7f), key(0.35f, -1, 0.4f, -1.2f, 0.4f, -1)},
        {key(0.5f, 0.3f, 0, 0, 0.4f, 0.1f), key(0.53f, 0.31f, 0.6f, 0.5f, 0.6f, 0.1f)},
        {key(-0.4f, 10, 0, 0, -0.5f, 12), key(0.6f, -4, 0.9f, -7, 0, 0)},
        {key(0.1f, 1, 0, 0, 0.0f, 1), key(0.9f, 3, 1.0f, 3, 0, 0)}, // flat tangents
        // Slopes 1.7 and -1.3 over spans where a fused m0*dt + m1*dt rounds differently.
        {key(0.2f, 0, 0, 0, 1.2f, 1.7f), key(0.5f, 0.4f, 1.5f, -0.9f, 0, 0)},
        {key(0, 0, 0, 0, 1, 2.3f), key(0.35f, 0.2f, 1.35f, -1.1f, 0, 0)},
        {key(0, 0, 0, 0, 1, 0.9f), key(0.7f, -0.5f, 1.7f, -1.8f, 0, 0)},
        {key(0.5f, 1, 0, 0, 1.5f, 2.37f), key(0.53f, 1.02f, 1.53f, -0.28f, 0, 0)},
    };
    for (size_t i = 0; i < std::size(spans); ++i) {
        SCOPED_TRACE("span " + std::to_string(i));
        const auto& [k0, k1] = spans[i];
        const TimeLineSegment s = TimeLine::buildSegment(k0, k1);
        const TimeLineSegment exact = stepwiseSegment(k0, k1);
        EXPECT_EQ(s.startTime, k0.time);
        EXPECT_EQ(s.a, exact.a);
        EXPECT_EQ(s.b, exact.b);
        EXPECT_EQ(s.c, exact.c);
        EXPECT_EQ(s.d, k0.value);

        const DoubleCubic ref = hermite(k0, k1);
        const double h = double(k1.time) - k0.time;
        // Rounding errors grow with the slopes, and a and b carry slopes divided by h^2 and h, so
        // the tolerances are scaled likewise. In the third span h is about 0.03, which makes the
        // allowance for a about 1100 times wider than for a span of 1.
        const double scale = std::abs(ref.c) + std::abs(double(k1.value) - k0.value) / h + 1.0;
        EXPECT_NEAR(s.a, ref.a, 1e-5 * scale / (h * h));
        EXPECT_NEAR(s.b, ref.b, 1e-5 * scale / h);
        EXPECT_NEAR(s.c, ref.c, 1e-6 * scale);
        // The cubic ends on the second key.
        const double end = ((double(s.a) * h + s.b) * h + s.c) * h + s.d;
        EXPECT_NEAR(end, k1.value, 1e-4 * (std::abs(k1.value) + 1.0));
    }
}

// Mirroring a zero distance leaves it zero, so both handles stay on their keys' times and both
// slopes take the fallback value.
TEST(TimeLineSegment, HandleOnItsKeyGivesTheNearVerticalSlope) {
    // Key 0's out handle and key 1's in handle have the key's own time.
    const Loaded r = loadText("2  -1 0 0 0 0 5   1 3 1 1 1.5 1");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.curve.segments.size(), 1u);
    const TimeLineSegment& s = r.curve.segments[0];
    EXPECT_EQ(s.c, kVertical);
    const DoubleCubic ref = hermite(r.curve.keys[0], r.curve.keys[1]);
    // With h = 1, a is about 11.5 million and b about -17.2 million, where neighbouring floats lie
    // 1 and 2 apart. A tolerance of 2 therefore allows only the last bits to differ.
    EXPECT_NEAR(s.a, ref.a, 2.0);
    EXPECT_NEAR(s.b, ref.b, 2.0);
    EXPECT_NEAR(ref.a, 2 * kVertical - 2, 1e-6); // m0 + m1 with m1 vertical too
}

// Each possible source returns its own number: 7, 8 and 9 come from keys, 10 from the first
// segment, 20 and more from the second.
TEST(TimeLineEval, EndsAreClampedAndInnerKeysUseTheSegmentEndingThere) {
    // A hand-built curve whose segments disagree at the inner key, so the choice shows.
    TimeLine c;
    c.keys = {key(0, 7, 0, 0, 0, 0), key(0.5f, 8, 0, 0, 0, 0), key(1, 9, 0, 0, 0, 0)};
    c.segments = {TimeLineSegment{0, 0, 0, 0, 10}, TimeLineSegment{0.5f, 1, 2, 3, 20}};
    EXPECT_EQ(c.eval(-0.5f), 7.0f);
    EXPECT_EQ(c.eval(-1e-9f), 7.0f);
    EXPECT_EQ(c.eval(1.5f), 9.0f);
    // Exactly 0 is inside the curve, so the segment answers with 10 and not the first key with 7.
    EXPECT_EQ(c.eval(0.0f), 10.0f);
    EXPECT_EQ(c.eval(0.5f), 10.0f);
    // The smallest float step past the inner key already belongs to the next segment.
    EXPECT_EQ(c.eval(std::nextafter(0.5f, 1.0f)),
              nestedPolynomial(c.segments[1], std::nextafter(0.5f, 1.0f)));
    EXPECT_EQ(c.eval(0.75f), nestedPolynomial(c.segments[1], 0.75f));
    // Time 1 is also evaluated by the last segment, giving 22.125 and not the key's 9. All terms
    // are exact in binary, so equality can be asked for.
    EXPECT_EQ(c.eval(1.0f), 20.0f + 3.0f * 0.5f + 2.0f * 0.25f + 1.0f * 0.125f);
}

// The keys at 0, 3, 6, 9 load as 0, 1/3, 2/3, 1 with values 0, 2, 0, 1.
TEST(TimeLineEval, FollowsTheCubicBetweenKeysAndPassesThroughThem) {
    const Loaded r = loadText("4  -1 0 0 0 1 2   2 3 3 2 4 1   5 -1 6 0 7 1   8 1 9 1 10 1");
    ASSERT_TRUE(r.ok);
    const TimeLine& c = r.curve;
    ASSERT_EQ(c.segments.size(), 3u);
    EXPECT_EQ(c.eval(0.0f), 0.0f);
    EXPECT_EQ(c.eval(-0.5f), 0.0f);
    EXPECT_EQ(c.eval(1.5f), 1.0f);
    EXPECT_EQ(c.eval(1.0f), nestedPolynomial(c.segments[2], 1.0f));
    // The last segment reaches its end key through rounded arithmetic, so it comes near 1 without
    // having to equal it. Past 1 the key's stored value is returned exactly.
    EXPECT_NEAR(c.eval(1.0f), 1.0f, 1e-5);
    for (size_t k = 1; k < c.keys.size(); ++k)
        EXPECT_NEAR(c.eval(c.keys[k].time), c.keys[k].value, 1e-5) << "key " << k;
    for (int i = 0; i <= 40; ++i) {
        const float t = static_cast<float>(i) / 40.0f;
        size_t j = 0;
        // Finds the segment the way eval must: a time equal to an inner key stays with the segment
        // ending there, and j stops at the last segment. For t = 0.5 the search passes the key at
        // 1/3, stops before 2/3 and gives j = 1.
        while (j + 2 < c.keys.size() && t > c.keys[j + 1].time)
            ++j;
        const double expected =
            evalCubic(hermite(c.keys[j], c.keys[j + 1]), double(t) - c.keys[j].time);
        EXPECT_NEAR(c.eval(t), expected, 1e-4) << "t = " << t;
        EXPECT_EQ(c.eval(t), nestedPolynomial(c.segments[j], t)) << "t = " << t;
    }
}

// Only a handle's direction counts. At the first key 0.2 / 0.1 and 0.4 / 0.2 are both slope 2, and
// at the middle key both curves have slope -1 on either side. The results are compared with a
// tolerance since the slopes are rounded from different numbers.
TEST(TimeLineEval, HandlesWithTheSameSlopeButOtherLengthsGiveTheSameCurve) {
    const Loaded shortHandles =
        loadText("3  -0.1 -0.2 0 0 0.1 0.2   0.4 1.1 0.5 1 0.6 0.9   0.9 3 1 3 1.1 3");
    const Loaded longHandles =
        loadText("3  -0.3 -0.6 0 0 0.2 0.4   0.2 1.3 0.5 1 0.75 0.75   0.5 3 1 3 1.4 3");
    ASSERT_TRUE(shortHandles.ok);
    ASSERT_TRUE(longHandles.ok);
    for (int i = 0; i <= 20; ++i) {
        const float t = static_cast<float>(i) / 20.0f;
        EXPECT_NEAR(shortHandles.curve.eval(t), longHandles.curve.eval(t), 1e-5) << "t = " << t;
    }
}

TEST(TimeLineLoad, SecondLoadLeavesNoTraceOfTheFirst) {
    const char* second = "2  0 0 1 4 2 5   2 5 3 6 4 6";
    Loaded r = loadText("4  -1 0 0 0 1 2   2 3 3 2 4 1   5 -1 6 0 7 1   8 1 9 1 10 1");
    std::istringstream in(second);
    // loadText below puts its own capture on std::cout and afterwards restores this one, so the
    // fresh load's lines do not end up in this text.
    StreamCapture out(std::cout);
    r.curve.load(in);
    const Loaded fresh = loadText(second);
    ASSERT_EQ(r.curve.keys.size(), 2u);
    ASSERT_EQ(r.curve.segments.size(), 1u);
    // Comparing bytes is stricter than comparing floats: it would also tell 0 from -0. The size
    // checks above must pass first, as two keys and one segment are read.
    EXPECT_EQ(0,
              std::memcmp(r.curve.keys.data(), fresh.curve.keys.data(), 2 * sizeof(TimeLineKey)));
    EXPECT_EQ(0, std::memcmp(r.curve.segments.data(), fresh.curve.segments.data(),
                             sizeof(TimeLineSegment)));
    EXPECT_EQ(out.text(), "start diff = 1\nlen diff = 2\n");
}

// A failed load still keeps the complete keys it read, and the curve must stay usable with them. A
// second key with four of its six numbers is dropped whole, leaving one key whose value holds for
// every time.
TEST(TimeLineLoad, BadFilesGiveOneLineNamingTheFileAndEvaluateSafely) {
    struct Case {
        const char* what;
        const char* file; // null: a stream on a file that does not exist
        const char* err;  // after "bad.data: "
        size_t keys;
        // The huge-count case keeps keys at 0 and 1 with values 1 and 2 and flat slopes, so the
        // midpoint is 1.5.
        float valueAtHalf; // NaN: only finite asked
    };
    // NaN marks the rows without a fixed value. It must be tested with isnan, as NaN compares
    // unequal even to itself.
    const float any = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"missing file", nullptr, "curve file cannot be opened or read", 0, 0.0f},
        {"empty file", "", "curve has no readable key count", 0, 0.0f},
        {"no number", "keys: 3", "curve has no readable key count", 0, 0.0f},
        {"count beyond int", "99999999999 0 0 0 0 0 0", "curve has no readable key count", 0, 0.0f},
        {"no keys", "0", "curve key count is 0, needs at least 2", 0, 0.0f},
        {"negative count", "-4 0 0 0 0 0 0", "curve key count is -4, needs at least 2", 0, 0.0f},
        {"one key", "1  0 0 3 7 0 0", "curve key count is 1, needs at least 2", 1, 7.0f},
        {"cut short", "3  0 0 0 1 0 0  0 0 1 2", "curve cut short after 1 of 3 keys", 1, 1.0f},
        {"not a number", "2  0 0 0 1 0 0  0 0 x 2 0 0",
         "curve has an unreadable number in key 2 of 2", 1, 1.0f},
        {"number beyond float", "2  0 0 0 1 0 0  0 0 1e39 2 0 0",
         "curve has an unreadable number in key 2 of 2", 1, 1.0f},
        {"huge count", "2000000000  -1 1 0 1 1 1  0 2 1 2 2 2",
         "curve cut short after 2 of 2000000000 keys", 2, 1.5f},
        {"times decrease", "3  0 0 0 0 0 0  0 0 2 1 0 0  0 0 1 2 0 0",
         "curve key 3 at time 1 does not come after 2", 3, any},
        {"equal times", "3  0 0 0 0 1 0  0 0 1 1 2 1  0 0 1 2 2 2",
         "curve key 3 at time 1 does not come after 1", 3, any},
        {"all at one time", "2  0 0 5 1 6 1  4 0 5 2 6 2",
         "curve key 2 at time 5 does not come after 5", 2, any},
        {"ends at time 0", "2  -3 0 -2 0 -1 1  -1 1 0 1 1 1",
         "curve ends at time 0 and cannot be scaled to 0..1", 2, any},
    };
    // The folder falls back to /tmp when the variable is unset. The test depends on no file of
    // this name being there.
    const std::string missing =
        std::string(std::getenv("CANOPY_TEST_TMP") ? std::getenv("CANOPY_TEST_TMP") : "/tmp") +
        "/no-such-curve.data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded r;
        if (c.file) {
            r = loadText(c.file, "bad.data");
        } else {
            // The stream is already in a failed state when load gets it, which must be reported
            // differently from a stream that opened but is empty.
            std::ifstream in(missing);
            StreamCapture out(std::cout);
            StreamCapture err(std::cerr);
            r.ok = r.curve.load(in, "bad.data");
            r.out = out.text();
            r.err = err.text();
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, std::string("bad.data: ") + c.err + "\n");
        // Standard output keeps only the information lines.
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("start diff = ", 0) == 0 || line.rfind("len diff = ", 0) == 0)
                << line;
        EXPECT_EQ(r.curve.keys.size(), c.keys);
        // With no keys the subtraction would wrap around, as size_t is unsigned, so zero is
        // handled apart.
        EXPECT_EQ(r.curve.segments.size(), c.keys > 0 ? c.keys - 1 : 0);
        if (!std::isnan(c.valueAtHalf)) {
            EXPECT_NEAR(r.curve.eval(0.5f), c.valueAtHalf, 1e-6);
        }
        // The times cover both sides of the curve, its two ends and its inside, including the rows
        // whose key times coincide or run backwards.
        for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f})
            EXPECT_TRUE(std::isfinite(r.curve.eval(t))) << "t = " << t;
        (void)r.curve.eval(std::numeric_limits<float>::quiet_NaN());
        if (c.keys == 1) {
            EXPECT_EQ(r.curve.eval(-1.0f), r.curve.eval(2.0f));
        }
    }
}

// Without a name argument the error line carries a fixed label in its place.
TEST(TimeLineLoad, StreamWithoutANameIsStillReported) {
    TimeLine c;
    std::istringstream in("");
    StreamCapture err(std::cerr);
    c.load(in);
    EXPECT_EQ(err.text(), "(curve stream): curve has no readable key count\n");
    EXPECT_EQ(c.eval(0.5f), 0.0f);
}

TEST(TimeLineEval, EmptyCurveAndUnpreparedKeysStayInBounds) {
    TimeLine c;
    EXPECT_EQ(c.eval(0.5f), 0.0f);
    // Keys set by hand without prepare(): no segments to use, so the first key's value.
    c.keys = {key(0, 4, 0, 0, 0, 0), key(1, 5, 0, 0, 0, 0)};
    EXPECT_EQ(c.eval(0.5f), 4.0f);
    // A last key short of 1 must not send the search past the keys.
    c.keys = {key(0, 1, 0, 0, 0, 0), key(0.25f, 2, 0, 0, 0, 0), key(0.5f, 3, 0, 0, 0, 0)};
    c.segments = {TimeLineSegment{0, 0, 0, 0, 1}, TimeLineSegment{0.25f, 0, 0, 0, 2}};
    // Time 0.9 lies past the last key but not past 1, so the last segment answers with its
    // constant 2 and not the key's 3.
    EXPECT_EQ(c.eval(0.9f), 2.0f);
}
