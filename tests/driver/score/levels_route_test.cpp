// The adaptive levels on the score's two routes: the music as heard (the music
// module over a fake sound layer) and the offline frames, on music made in the
// test: the same accents at 30, 60 and 144 frames a second, on both routes, and
// after a start part way through; fixed levels give none on it.
#include "audio/adaptive_levels.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/offline_frames.h"
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "facts/cues.h"
#include "platform/clock.h"
#include "sound/sound_in_use.h"
#include "support/effect_fixture.h"
#include "support/gl_context.h"
#include "support/music_fixture.h"
#include "support/recording_sound.h"
#include "support/score_guard.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kSeconds = 8.0;
constexpr float kLevel = canopy::score::kAccent.level;
constexpr int kBand = canopy::score::kAccent.band;

const canopy_test::MusicFixture& music() {
    static const canopy_test::MusicFixture m = canopy_test::musicLikeMix(kSeconds, 120.0, true);
    return m;
}

std::string musicWav() {
    static const std::string path = [] {
        const std::string p = canopy_test::tempDir("levels_route") + "/groove.wav";
        EXPECT_TRUE(canopy_test::writeWav(p, 44100, 1, music().mono));
        return p;
    }();
    return path;
}

// Demo seconds of each frame that starts a run of band 67 over its level.
using Accents = std::vector<double>;

void noteFrame(Accents& accents, bool& over, const float* bands, double t) {
    const bool now = bands && bands[kBand] > kLevel;
    if (now && !over)
        accents.push_back(t);
    over = now;
}

// The music as heard: startMusic over a fake layer, then musicSpectrum() at
// each frame's demo time on a pinned clock, from `from` on.
Accents heard(int fps, double from, canopy::LevelsMode mode) {
    canopy_test::ScoreGuard guard;
    canopy_test::RecordingSound sound;
    canopy::setSoundSystem(&sound);
    canopy::setMusicLevels(mode, 1.0);
    EXPECT_TRUE(startMusic(musicWav().c_str()));
    canopy::useClockSource(canopy::manualClock);
    demoStartTime = 0.0f;
    Accents accents;
    bool over = false;
    for (long n = 0; from + static_cast<double>(n) / fps < kSeconds - 1; ++n) {
        const double t = from + static_cast<double>(n) / fps;
        canopy::setManualClock(t);
        noteFrame(accents, over, musicSpectrum(), canopy::demoTime());
    }
    stopMusic();
    return accents;
}

// The offline frames: what each frame's triggers read (`spectrum`).
Accents offline(int fps, double from) {
    canopy_test::ScoreGuard guard;
    canopy_test::glWindow();
    canopy_test::resetGlState();
    canopy_test::WorkingDirectory cd(std::getenv("CANOPY_BIN_DIR"));
    canopy::setMusicLevels(canopy::LevelsMode::Adaptive, 1.0);
    canopy::OfflineSpan span;
    span.start = from;
    span.until = kSeconds - 1;
    span.fps = fps;
    span.seed = 5;
    Accents accents;
    bool over = false;
    canopy::OfflineScore score(span, music().mono);
    for (long n = 0; n < score.frames(); ++n) {
        score.draw(n);
        noteFrame(accents, over, spectrum, score.frameTime());
    }
    return accents;
}

// Every expected accent still over its level at `from` or after, before the
// end, is found within a frame (one that began before `from` from there), and no other.
void expectAccents(const Accents& got, const std::vector<double>& expected, int fps, double from) {
    std::vector<double> want;
    for (double a : expected)
        if (a + canopy::kAccentRules[0].hold > from && a < kSeconds - 1 - 1.0 / fps)
            want.push_back(std::max(a, from));
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1.0 / fps + 1e-6) << "accent " << k;
}

} // namespace

TEST(LevelsRoute, TheSameAccentsAtAnyRateLiveAndOfflineAndAfterAStart) {
    const char* bin = std::getenv("CANOPY_BIN_DIR");
    ASSERT_TRUE(bin && std::filesystem::exists(std::string(bin) + "/data/tr1.png"))
        << "no staged data: build the stage-data target";
    const canopy::AdaptiveLevels levels(music().mono, 1.0);
    const std::vector<double>& expected = levels.accents(0);
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        expectAccents(heard(fps, 0.0, canopy::LevelsMode::Adaptive), expected, fps, 0.0);
        // A start part way (a seek, a loop's turn, --start): the same accents from there.
        expectAccents(heard(fps, 4.3, canopy::LevelsMode::Adaptive), expected, fps, 4.3);
    }
    // The offline route draws every frame: the fastest rate from the start, the
    // slowest from part way.
    expectAccents(offline(144, 0.0), expected, 144, 0.0);
    expectAccents(offline(30, 4.3), expected, 30, 4.3);
    EXPECT_TRUE(heard(60, 0.0, canopy::LevelsMode::Fixed).empty())
        << "the design's levels on music made for no one";
}
