// Where the score's bands come from: the sources that need no sound layer, the
// choice between an override, the score's inputs and the music as heard, and the
// offline frame loop's spectrum at each frame's exact demo time.
#include "audio/audio_analysis.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/offline_frames.h"
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "driver/score/spectrum_source.h"
#include "support/effect_fixture.h"
#include "support/gl_context.h"
#include "support/score_guard.h"
#include "support/scripted_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Seconds of a mono mix at 44100 Hz whose spectrum changes from one sample to
// the next: a sweep from band 40 to band 200 at full scale, so two windows a
// sample apart give different bands.
std::vector<float> sweep(double seconds) {
    const long count = std::lround(seconds * canopy::kAnalysisRate);
    std::vector<float> mono(static_cast<size_t>(count));
    const double from = 40.0 * canopy::kAnalysisRate / 1024,
                 to = 200.0 * canopy::kAnalysisRate / 1024;
    double phase = 0.0;
    for (long i = 0; i < count; ++i) {
        const double hz = from + (to - from) * static_cast<double>(i) / static_cast<double>(count);
        phase += 2 * kPi * hz / canopy::kAnalysisRate;
        mono[static_cast<size_t>(i)] = static_cast<float>(std::sin(phase));
    }
    return mono;
}

std::vector<float> bandsAt(const std::vector<float>& mono, double seconds) {
    std::vector<float> bands(canopy::kSpectrumBands);
    canopy::spectrumAt(mono, std::lround(seconds * canopy::kAnalysisRate), bands.data());
    return bands;
}

std::vector<float> copyOf(const float* bands) {
    return bands ? std::vector<float>(bands, bands + canopy::kSpectrumBands) : std::vector<float>{};
}

} // namespace

TEST(SpectrumSources, FixedBandsAreSilentUntilSetAndCopyWhatTheyAreGiven) {
    canopy::FixedSpectrum silent;
    EXPECT_EQ(silent.bands(), nullptr);

    canopy::FixedSpectrum loud(1.0f);
    ASSERT_NE(loud.bands(), nullptr);
    for (int k : {0, 67, 511})
        EXPECT_EQ(loud.bands()[k], 1.0f) << "band " << k;

    std::vector<float> given(canopy::kSpectrumBands, 0.25f);
    given[72] = 0.9f;
    silent.set(given.data());
    given[72] = 0.0f; // a copy, not the caller's buffer
    ASSERT_NE(silent.bands(), nullptr);
    EXPECT_EQ(silent.bands()[72], 0.9f);
    silent.set(silent.bands()); // its own bands again: kept as they are
    EXPECT_EQ(silent.bands()[72], 0.9f);
    EXPECT_EQ(silent.bands()[0], 0.25f);
    silent.set(nullptr);
    EXPECT_EQ(silent.bands(), nullptr);
}

TEST(SpectrumSources, TheDecodedMusicGivesTheAnalysersBandsAtTheDemoTime) {
    const std::vector<float> mono = sweep(3.0);
    double at = 0.0;
    canopy::DecodedSpectrum decoded(mono, [&at] { return at; });
    // Whole seconds, a frame's time and one where the float demo time would
    // round to another sample than the exact one.
    for (double t : {0.0, 1.0, 1.0 + 1.0 / 60, 2.5, 2.0 + 7.0 / 30, 3.0, 4.0}) {
        SCOPED_TRACE(t);
        at = t;
        EXPECT_EQ(copyOf(decoded.bands()), bandsAt(mono, t));
    }
    at = 1.0;
    const std::vector<float> one = copyOf(decoded.bands());
    at = 1.0 + 1.0 / canopy::kAnalysisRate;
    EXPECT_NE(copyOf(decoded.bands()), one) << "the sweep moves by the sample";
    at = 4.0; // past the end of the music: all zero, as the analyser gives
    for (float v : copyOf(decoded.bands()))
        ASSERT_EQ(v, 0.0f);

    const std::vector<float> none;
    canopy::DecodedSpectrum nothing(none, [] { return 1.0; });
    EXPECT_EQ(nothing.bands(), nullptr) << "no music, no bands";
}

TEST(SpectrumSources, AnOverrideComesBeforeTheInputsAndTheMusicAsHeard) {
    canopy_test::ScoreGuard guard;
    // No sound system started: the music as heard is silent.
    EXPECT_EQ(canopy::chosenSpectrum(), nullptr);
    EXPECT_EQ(musicSpectrum(), nullptr);

    auto inputs = std::make_shared<canopy::FixedSpectrum>(0.5f);
    canopy::scoreState.start.inputs.spectrum = inputs;
    EXPECT_EQ(canopy::chosenSpectrum(), inputs.get());
    EXPECT_EQ(musicSpectrum(), inputs->bands());
    {
        canopy::FixedSpectrum loud(1.0f);
        canopy::ScopedSpectrum outer(loud);
        EXPECT_EQ(musicSpectrum(), loud.bands());
        {
            canopy::FixedSpectrum silence;
            canopy::ScopedSpectrum inner(silence);
            EXPECT_EQ(musicSpectrum(), nullptr) << "the innermost override wins";
        }
        EXPECT_EQ(musicSpectrum(), loud.bands()) << "the outer one comes back";
    }
    EXPECT_EQ(musicSpectrum(), inputs->bands()) << "and then the inputs";
}

// Frame n of an offline run reads the decoded music at start + n / fps exactly,
// in double: at 24 fps every other frame falls half-way between two samples,
// where the float demo time the schedule gets would round to the other one.
TEST(OfflineFrames, EachFrameReadsTheMusicAtItsExactTime) {
    const char* bin = std::getenv("CANOPY_BIN_DIR");
    ASSERT_TRUE(bin && std::filesystem::exists(std::string(bin) + "/data/tr1.png"))
        << "no staged data: build the stage-data target";
    canopy_test::ScoreGuard guard;
    canopy_test::glWindow();
    canopy_test::resetGlState();
    canopy_test::WorkingDirectory cd(bin);

    const std::vector<float> mono = sweep(40.0);
    canopy::OfflineSpan span;
    span.start = 28.0;
    span.until = 29.0;
    span.fps = 24;
    span.seed = 3;
    bool floatWouldDiffer = false;
    {
        canopy::OfflineScore score(span, mono);
        ASSERT_EQ(score.frames(), 24);
        for (long n = 0; n < score.frames(); ++n) {
            SCOPED_TRACE(n);
            score.draw(n);
            const double t = span.start + static_cast<double>(n) / span.fps;
            EXPECT_EQ(score.frameTime(), t);
            EXPECT_FLOAT_EQ(canopy::demoTime(), static_cast<float>(t)) << "the pinned clock";
            EXPECT_EQ(copyOf(spectrum), bandsAt(mono, t));
            const double narrowed = static_cast<float>(t);
            floatWouldDiffer |= std::lround(narrowed * canopy::kAnalysisRate) !=
                                std::lround(t * canopy::kAnalysisRate);
        }
        EXPECT_TRUE(running);
    }
    EXPECT_TRUE(floatWouldDiffer) << "the frames chosen do not tell double from float";
    EXPECT_FALSE(canopy::scoreState.loaded) << "released with the run";
    EXPECT_FALSE(canopy::scoreState.start.inputs.spectrum || canopy::scoreState.start.inputs.clock)
        << "the run's inputs went with it";

    // Without music the spectrum is silent; a source of the caller's replaces it.
    const std::vector<float> none;
    canopy::OfflineScore silent(span, none);
    silent.draw(0);
    EXPECT_EQ(spectrum, nullptr);
}

TEST(OfflineFrames, FrameCountsStopStrictlyBeforeUntil) {
    struct Case {
        double start, until;
        int fps;
        long frames;
    } cases[] = {
        {0.0, 1.0, 60, 60}, {0.0, 1.0001, 60, 61}, {167.9, 168.1, 30, 6}, {0.0, 178.0, 60, 10680},
        {5.0, 5.0, 60, 0},  {6.0, 5.0, 60, 0},     {0.0, 1.0, 0, 0},      {0.1, 0.3, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.until << " at " << c.fps);
        const long n = canopy::offlineFrameCount(c.start, c.until, c.fps);
        EXPECT_EQ(n, c.frames);
        if (n > 0) {
            EXPECT_LT(c.start + static_cast<double>(n - 1) / c.fps, c.until);
            EXPECT_GE(c.start + static_cast<double>(n) / c.fps, c.until);
        }
    }
}
