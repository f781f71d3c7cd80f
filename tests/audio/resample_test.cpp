// The resampler: output frame a is the source at a * src / dst on the absolute
// frame count, so the same index gives the same sample whatever frame feeding
// began at and however the input was cut into pieces; silence before the first
// frame and at the end; equal rates copy.
#include "audio/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using canopy::Resampler;

namespace {

// A source with content at every frequency the filters pass: two tones and a
// deterministic hiss, `channels` interleaved, absolute frames [0, frames).
std::vector<float> richSource(long frames, int channels, int rate) {
    std::vector<float> out(static_cast<size_t>(frames * channels));
    std::uint32_t state = 12345;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(state >> 8) / (1 << 24) - 0.5) * 0.2;
            const double t = static_cast<double>(i) / rate;
            out[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440.0 * (c + 1) * t) +
                                   0.2 * std::sin(2 * std::numbers::pi * 3000.0 * t) + hiss);
        }
    }
    return out;
}

// Resamples source frames [first, end) fed `chunk` frames at a time, then ends.
// Returns the output and its first absolute index.
std::vector<float> resample(const std::vector<float>& source, int src, int dst, int channels,
                            long first, long end, long chunk, std::int64_t& firstIndex) {
    Resampler resampler(src, dst, channels, first);
    firstIndex = resampler.nextOutputIndex();
    std::vector<float> out;
    for (long at = first; at < end; at += chunk) {
        const long n = std::min(chunk, end - at);
        resampler.push(&source[static_cast<size_t>(at * channels)], n, out);
    }
    resampler.finish(out);
    EXPECT_EQ(resampler.nextOutputIndex(),
              firstIndex + static_cast<std::int64_t>(out.size()) / channels);
    return out;
}

struct RatePair {
    int src;
    int dst;
    int channels;
};

const RatePair kRatePairs[] = {
    {48000, 44100, 1}, {22050, 44100, 1}, {32000, 44100, 1}, {44100, 48000, 2}, {24000, 48000, 2},
};

TEST(Resampler, TheSameAbsoluteIndexGivesTheSameSampleWhateverTheStart) {
    for (const RatePair& r : kRatePairs) {
        SCOPED_TRACE(testing::Message() << r.src << " -> " << r.dst);
        const long frames = r.src; // one second
        const auto source = richSource(frames, r.channels, r.src);
        std::int64_t wholeFirst = 0;
        const auto whole = resample(source, r.src, r.dst, r.channels, 0, frames, 4096, wholeFirst);
        EXPECT_EQ(wholeFirst, 0);
        // Any start: a seek lands anywhere, and the live player starts a preroll
        // of 2048 frames before it; pieces of any size.
        for (long start : {1L, 147L, 2048L, 3001L, 20000L}) {
            for (long chunk : {1152L, 1000L, 333L}) {
                SCOPED_TRACE(testing::Message() << "start " << start << " chunk " << chunk);
                std::int64_t first = 0;
                const auto part =
                    resample(source, r.src, r.dst, r.channels, start, frames, chunk, first);
                // The first output at or after the first source frame.
                EXPECT_EQ(first, (static_cast<std::int64_t>(start) * r.dst + r.src - 1) / r.src);
                ASSERT_EQ(static_cast<std::int64_t>(part.size() + first * r.channels),
                          static_cast<std::int64_t>(whole.size()));
                // Past the filter's reach of the start (where the whole run hears
                // real frames and this one silence) every sample is the same bits.
                const size_t settled = static_cast<size_t>(200 * r.channels);
                long differing = 0;
                for (size_t i = settled; i < part.size(); ++i)
                    differing += part[i] != whole[static_cast<size_t>(first * r.channels) + i];
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

TEST(Resampler, ASineKeepsItsTimeAcrossRates) {
    // A tone well inside every band: output frame a must read the tone at
    // a / dst seconds, so a filter delay left in would show as a phase error.
    for (const RatePair& r : kRatePairs) {
        SCOPED_TRACE(testing::Message() << r.src << " -> " << r.dst);
        const double hz = 1000.0;
        std::vector<float> source(static_cast<size_t>(r.src));
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / r.src));
        std::int64_t first = 0;
        const auto out = resample(source, r.src, r.dst, 1, 0, r.src, 2048, first);
        EXPECT_NEAR(static_cast<double>(out.size()), r.dst, 1.0);
        double worst = 0.0;
        for (long a = r.dst / 10; a < r.dst * 9 / 10; ++a)
            worst =
                std::max(worst, std::fabs(out[static_cast<size_t>(a)] -
                                          0.5 * std::sin(2 * std::numbers::pi * hz * a / r.dst)));
        EXPECT_LT(worst, 2e-3);
    }
}

TEST(Resampler, SilenceAroundTheInputAndEqualRatesCopy) {
    // A constant from frame 5000 on: outputs well before it are silent, outputs
    // well after it read the constant, and the last output sits before the end.
    const int src = 48000, dst = 44100;
    std::vector<float> ones(static_cast<size_t>(src), 1.0f);
    std::int64_t first = 0;
    const auto out = resample(ones, src, dst, 1, 5000, 9000, 512, first);
    const std::int64_t end = (9000LL * dst + src - 1) / src; // first index at or past the end
    ASSERT_EQ(first + static_cast<std::int64_t>(out.size()), end);
    EXPECT_NEAR(out[out.size() / 2], 1.0f, 1e-3f);

    Resampler copy(44100, 44100, 2, 70);
    std::vector<float> frames = {1, 2, 3, 4, 5, 6}, got;
    copy.push(frames.data(), 3, got);
    copy.finish(got);
    EXPECT_EQ(got, frames);
    EXPECT_EQ(copy.nextOutputIndex(), 73);
}

} // namespace
