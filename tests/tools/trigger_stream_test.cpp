// TriggerStream against the whole-mix functions it stands in for: the same traced
// bands, adaptive readings and section levels, to the bit, whatever pieces the mix
// arrives in and whatever its length (none, one sample, lengths around a reading,
// a frame, the score's end and the sections' edges).
#include "audio/adaptive_levels.h"
#include "audio/audio_analysis.h"
#include "common/trigger_report.h"
#include "common/trigger_stream.h"
#include "facts/cues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tools = canopy::tools;

namespace {

// Noise with bursts in the trigger bands, so every result has something in it.
std::vector<float> mixOf(size_t samples, std::uint32_t seed) {
    // The seed fixes the noise, so a length that fails gives the same mix on the next run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> mono(samples);
    for (size_t i = 0; i < samples; ++i) {
        // A burst fills the first 0.05 s of every 0.37 s, starting at sample 0, so even a mix of a
        // few samples holds part of one. The tone makes 67 whole cycles in 1024 samples, about
        // 2885 Hz at 44.1 kHz, and its phase runs on from the start of the mix, not from each
        // burst.
        const double t = static_cast<double>(i) / canopy::kAnalysisRate;
        const float burst = std::fmod(t, 0.37) < 0.05 ? 0.6f : 0.0f;
        mono[i] = noise(random) +
                  burst * static_cast<float>(std::sin(2.0 * M_PI * 67 * 44100.0 / 1024 * t));
    }
    return mono;
}

tools::TriggerStream streamed(const std::vector<float>& mono, bool adaptive, std::uint32_t seed) {
    tools::TriggerStream stream(adaptive);
    std::mt19937 random(seed);
    // No piece is empty, so the loop always advances, and the last is cut to what remains. An
    // empty mix never reaches take(): finish() alone must then give the results.
    std::uniform_int_distribution<size_t> piece(1, 5000);
    for (size_t at = 0; at < mono.size();) {
        const size_t n = std::min(piece(random), mono.size() - at);
        stream.take(mono.data() + at, n);
        at += n;
    }
    stream.finish();
    return stream;
}

} // namespace

TEST(TriggerStream, GivesWhatTheWholeMixGivesToTheBit) {
    const double end = static_cast<double>(canopy::score::kEndAfter);
    const size_t endSamples = static_cast<size_t>(end * canopy::kAnalysisRate);
    // 735 samples are one frame at 60 a second (44100 / 60), tried with one fewer and one more.
    // 44100 * 3 + 17 stops 17 samples into a frame, after 180 full ones.
    const size_t lengths[] = {0,
                              1,
                              255,
                              256,
                              257,
                              734,
                              735,
                              736,
                              1023,
                              1024,
                              1025,
                              44100 * 3 + 17,
                              endSamples - 1,
                              endSamples,
                              endSamples + 1,
                              endSamples + 44100 * 2 + 3};
    std::uint32_t seed = 1;
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        // Each length uses three seeds, 1 to 3 for the first: one for the mix, and one for each
        // stream, so the two streams get the same samples cut at different places.
        const std::vector<float> mono = mixOf(length, seed++);
        const tools::TriggerStream fixed = streamed(mono, false, seed++);
        const tools::TriggerStream adaptive = streamed(mono, true, seed++);
        const double seconds = static_cast<double>(mono.size()) / canopy::kAnalysisRate;
        EXPECT_EQ(fixed.samples(), length);
        EXPECT_EQ(fixed.seconds(), seconds);

        const tools::TriggerTrace whole = tools::traceTriggers(mono);
        for (size_t k = 0; k < tools::kTracedBands; ++k)
            EXPECT_EQ(fixed.trace().bands[k], whole.bands[k]) << "band " << k;

        // One set of levels comes from the whole mix, the other only from the readings the stream
        // kept; traceLevels() therefore takes the sample count in place of the mix.
        const canopy::AdaptiveLevels levels(mono, 1.0);
        const canopy::AdaptiveLevels fromReadings(adaptive.readings(), 1.0);
        const tools::TriggerTrace a = tools::traceTriggers(mono, &levels);
        const tools::TriggerTrace b = tools::traceLevels(adaptive.samples(), fromReadings);
        for (size_t k = 0; k < tools::kTracedBands; ++k) {
            EXPECT_EQ(a.bands[k], b.bands[k]) << "band " << k;
            EXPECT_EQ(levels.accents(static_cast<int>(k)),
                      fromReadings.accents(static_cast<int>(k)));
        }

        const auto sections = tools::scoreSections(seconds);
        // The sizes must match before the loop below indexes these lists together.
        ASSERT_EQ(fixed.sections().size(), sections.size());
        const auto mix = tools::mixLevels(mono, sections);
        ASSERT_EQ(fixed.mix().size(), mix.size());
        for (size_t j = 0; j < mix.size(); ++j) {
            SCOPED_TRACE(sections[j].name);
            EXPECT_EQ(fixed.sections()[j].end, sections[j].end);
            // No tolerance here: rounding in a floating-point sum depends on how the additions are
            // grouped, so subtotals made per piece could differ.
            EXPECT_EQ(fixed.mix()[j].sum, mix[j].sum);
            EXPECT_EQ(fixed.mix()[j].count, mix[j].count);
            EXPECT_EQ(fixed.mix()[j].peak, mix[j].peak);
        }
        // The streamed side is summarised without the samples, from its section levels alone.
        EXPECT_EQ(tools::formatTriggerReport(tools::summariseTriggers(whole, mono, sections)),
                  tools::formatTriggerReport(
                      tools::summariseTriggers(fixed.trace(), fixed.mix(), fixed.sections())));
    }
}
