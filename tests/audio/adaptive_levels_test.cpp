// The adaptive levels on music made in the test: accents where the drums are, at
// a rate the sensitivity sets, the same at any frame rate and from any moment,
// none from silence; the grain's band over its level for a share of the frames.
#include "audio/adaptive_levels.h"
#include "audio/audio_analysis.h"
#include "facts/cues.h"
#include "support/music_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using canopy::score::kTriggerBands;

// A run of frames over a band's level, as the score and `triggers` count them.
struct OverRun {
    double start; // demo seconds of its first frame
    int frames;
};

// The runs over trigger `b`'s level of frames n / fps from `from` to `to`.
std::vector<OverRun> runsOver(const canopy::AdaptiveLevels& levels, int b, int fps, double from,
                              double to) {
    std::vector<OverRun> runs;
    bool over = false;
    for (long n = 0; from + static_cast<double>(n) / fps < to; ++n) {
        const double t = from + static_cast<double>(n) / fps;
        const bool now = levels.value(b, t) > kTriggerBands[b].level;
        if (now && !over)
            runs.push_back({t, 0});
        if (now)
            ++runs.back().frames;
        over = now;
    }
    return runs;
}

double nearest(const std::vector<double>& times, double t) {
    double best = 1e9;
    for (double s : times)
        best = std::min(best, std::abs(s - t));
    return best;
}

} // namespace

TEST(AdaptiveLevels, MusicThatNeverReachesTheFixedLevelsGetsAccentsOnItsDrums) {
    const canopy_test::MusicFixture music = canopy_test::musicLikeMix(40.0, 120.0, true);
    // The fixture is realistic: the raw bands never reach the design's levels.
    float peak[3] = {};
    float bands[canopy::kSpectrumBands];
    for (long p = 0; p < static_cast<long>(music.mono.size()); p += 441) {
        canopy::spectrumAt(music.mono, p, bands);
        for (int b = 0; b < 3; ++b)
            peak[b] = std::max(peak[b], bands[kTriggerBands[b].band]);
    }
    for (int b = 0; b < 3; ++b)
        EXPECT_LT(peak[b], kTriggerBands[b].level) << "band " << kTriggerBands[b].band;

    const canopy::AdaptiveLevels levels(music.mono, 1.0);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(testing::Message() << "band " << kTriggerBands[b].band);
        for (double from = 0.0; from < 40.0; from += 10.0) {
            const std::vector<OverRun> runs = runsOver(levels, b, 60, from, from + 10.0);
            EXPECT_GE(runs.size(), 3u) << "from " << from;
            EXPECT_LE(runs.size(), 20u) << "from " << from;
            for (const OverRun& r : runs) {
                EXPECT_LE(r.frames, 60) << "held over 1 s at " << r.start;
                // On a drum hit: the snare's noise, or the hat's.
                const double off =
                    std::min(nearest(music.snareHits, r.start), nearest(music.hatHits, r.start));
                EXPECT_LT(off, 0.05) << "accent at " << r.start << " is on no hit";
            }
        }
    }
    // The grain over its level for a fair share of the frames, not all of them.
    int over = 0, frames = 0;
    for (double t = 0.0; t < 40.0; t += 1.0 / 60, ++frames)
        over += levels.value(2, t) > kTriggerBands[2].level;
    EXPECT_GT(over, frames / 20);
    EXPECT_LT(over, frames * 3 / 10);
}

// The flash band's accents come at least half a second apart, so they alone
// never flash more than twice in a second; the grain band's are rarer and held
// longer; the second disc's may come closer.
TEST(AdaptiveLevels, EachBandKeepsItsOwnGapAndHold) {
    const canopy_test::MusicFixture music = canopy_test::musicLikeMix(30.0, 160.0, true);
    const canopy::AdaptiveLevels levels(music.mono, 4.0);
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(testing::Message() << "band " << kTriggerBands[b].band);
        const std::vector<double>& accents = levels.accents(b);
        ASSERT_GT(accents.size(), 10u);
        double closest = 1e9;
        for (size_t k = 1; k < accents.size(); ++k)
            closest = std::min(closest, accents[k] - accents[k - 1]);
        EXPECT_GE(closest, canopy::kAccentRules[b].gap - 1e-9);
        // Held for the band's hold at 60 fps, to a frame.
        for (const OverRun& r : runsOver(levels, b, 60, 0.0, 30.0))
            EXPECT_NEAR(r.frames / 60.0, canopy::kAccentRules[b].hold, 1.0 / 60 + 1e-9) << r.start;
    }
    int mostInASecond = 0;
    const std::vector<double>& flashes = levels.accents(0);
    for (size_t k = 0; k < flashes.size(); ++k) {
        int within = 0;
        for (size_t j = k; j < flashes.size() && flashes[j] < flashes[k] + 1.0; ++j)
            ++within;
        mostInASecond = std::max(mostInASecond, within);
    }
    EXPECT_LE(mostInASecond, 2);
    EXPECT_LT(canopy::kAccentRules[1].gap, canopy::kAccentRules[0].gap);
}

TEST(AdaptiveLevels, SilenceAndNoMusicGiveNoAccents) {
    const std::vector<float> silence(44100 * 5, 0.0f);
    for (const canopy::AdaptiveLevels& levels :
         {canopy::AdaptiveLevels(silence, 1.0), canopy::AdaptiveLevels()}) {
        for (int b = 0; b < 3; ++b)
            for (double t = 0.0; t < 5.0; t += 0.01)
                ASSERT_LE(levels.value(b, t), kTriggerBands[b].level) << b << " at " << t;
        for (int b = 0; b < 3; ++b)
            EXPECT_TRUE(levels.accents(b).empty());
    }
}

TEST(AdaptiveLevels, TheSensitivityMovesTheRateItsWay) {
    const canopy_test::MusicFixture music = canopy_test::musicLikeMix(30.0, 140.0, true);
    size_t previous = 0;
    for (double s : {0.25, 0.5, 1.0, 2.0, 4.0}) {
        const canopy::AdaptiveLevels levels(music.mono, s);
        const size_t count = runsOver(levels, 0, 60, 0.0, 30.0).size();
        EXPECT_EQ(count, levels.accents(0).size()) << "each accent is one run at 60 fps";
        EXPECT_GT(count, previous) << "sensitivity " << s;
        previous = count;
    }
    EXPECT_EQ(canopy::AdaptiveLevels(music.mono, 100.0).sensitivity(), canopy::kMaxSensitivity);
}

TEST(AdaptiveLevels, TheSameAccentsAtAnyFrameRateAndFromAnyMoment) {
    const canopy_test::MusicFixture music = canopy_test::musicLikeMix(20.0);
    const canopy::AdaptiveLevels levels(music.mono, 1.0);
    for (int b = 0; b < 3; ++b) {
        const std::vector<double>& accents = levels.accents(b);
        ASSERT_FALSE(accents.empty());
        for (int fps : {30, 60, 144}) {
            SCOPED_TRACE(testing::Message() << "band " << kTriggerBands[b].band << " at " << fps);
            const std::vector<OverRun> runs = runsOver(levels, b, fps, 0.0, 20.0);
            ASSERT_EQ(runs.size(), accents.size());
            for (size_t k = 0; k < runs.size(); ++k)
                EXPECT_NEAR(runs[k].start, accents[k], 1.0 / fps);
        }
        // A seek lands on the same values: they are a function of the music's time.
        const canopy::AdaptiveLevels again(music.mono, 1.0);
        for (double t = 7.3; t < 9.0; t += 0.007)
            ASSERT_EQ(again.value(b, t), levels.value(b, t));
    }
}

TEST(AdaptiveLevels, ApplyReplacesOnlyTheTriggerBands) {
    const canopy_test::MusicFixture music = canopy_test::musicLikeMix(6.0);
    const canopy::AdaptiveLevels levels(music.mono, 1.0);
    std::vector<float> bands(canopy::kSpectrumBands, 0.5f);
    const double at = levels.accents(0).front() + 0.01;
    levels.apply(at, bands.data());
    for (int k = 0; k < canopy::kSpectrumBands; ++k) {
        const auto trigger = std::find_if(std::begin(kTriggerBands), std::end(kTriggerBands),
                                          [k](const auto& t) { return t.band == k; });
        if (trigger == std::end(kTriggerBands))
            ASSERT_EQ(bands[static_cast<size_t>(k)], 0.5f) << k;
        else
            ASSERT_EQ(bands[static_cast<size_t>(k)],
                      levels.value(static_cast<int>(trigger - std::begin(kTriggerBands)), at));
    }
    EXPECT_GT(bands[static_cast<size_t>(kTriggerBands[0].band)], kTriggerBands[0].level);
    EXPECT_EQ(levels.value(0, -1.0), 0.0f);
    EXPECT_EQ(levels.value(0, 60.0), 0.0f) << "past the end";
}
