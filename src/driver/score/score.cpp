// The score's start: the resources' loading order, and one way to put the score
// at a demo time for every caller. Needs a current GL context.
#include "driver/score/score.h"

#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/schedule.h"
#include "driver/score/score_snapshot.h"
#include "driver/score/warm_up.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/noise.h"
#include "facts/data_files.h"
#include "facts/picture.h"
#include "graphics/font.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/random.h"

#include <GL/gl.h>

namespace canopy {

ScoreState scoreState;

} // namespace canopy

namespace {

using canopy::scoreState;

void startOpeningEffects() {
    scoreState.openingRandomState = canopy::randState();
    scoreAmbient.start();
    scoreNoise.start();
}

// Every effect idle and the grain's walk at its beginning, with the guard the
// score was started with; `running` only where asked.
void freshEffects(bool keepRunning) {
    const bool wasRunning = running;
    canopy::ScoreSnapshot::fresh().restore();
    if (keepRunning)
        running = wasRunning;
    scoreFlash.safe = scoreState.start.safe;
}

// Demo time `time` is now on the clock, until followHeardMusic moves it to when
// the music is heard.
void anchorDemoTime(double time) {
    demoStartTime = static_cast<float>(canopy::readClock() - time);
    scoreState.awaitingMusic = true;
    scoreState.awaitingAt = time;
    scoreState.awaitingSince = canopy::readClock();
}

void beginLoadStep(const char* step) {
    if (scoreState.start.inputs.loadStep)
        scoreState.start.inputs.loadStep(step);
}

} // namespace

void loadDemo() {
    beginLoadStep("first texture");
    treeTexture1 = new Texture(canopy::files::kTree1, GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    beginLoadStep("textures");
    treeTexture2 = new Texture(canopy::files::kTree2, GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    loadAmbient();
    loadCircles();
    makeNoiseTexture();
    gradientTexture =
        new Texture(canopy::files::kGradientImage, GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    loadCredits();
    startOpeningEffects();
    demoFont = new Font(canopy::files::kFontImage, canopy::files::kFontMetrics);
    // Before the music, so the first frames are drawn on time.
    beginLoadStep("warm-up");
    canopy::warmUpScore();
    beginLoadStep("music");
    // The presentation runs with or without sound.
    const canopy::ScoreInputs& inputs = scoreState.start.inputs;
    if (inputs.startMusic)
        inputs.startMusic(canopy::musicFile());
    else
        startMusic(canopy::musicFile());
    scoreState.loaded = true;
    beginLoadStep("loaded");
}

void canopy::releaseDemo() {
    delete demoFont;
    demoFont = nullptr;
    scoreCredits.release(); // the model and the picture
    delete gradientTexture;
    gradientTexture = nullptr;
    scoreNoise.release(); // the grain texture
    releaseCircles();
    releaseAmbient();
    delete treeTexture2;
    treeTexture2 = nullptr;
    delete treeTexture1;
    treeTexture1 = nullptr;
    scoreState.loaded = false;
}

namespace canopy {

void startScore(const ScoreStart& start) {
    scoreState.start = start;
    useClockSource(start.inputs.clock);
    if (scoreState.loaded && scoreState.loadSeed == start.seed) {
        running = true;
        restartScore(start.time);
        return;
    }
    if (scoreState.loaded) {
        // Another seed: the grain's pool and the credits' draws come from the
        // loading, so the score loads again.
        stopMusic();
        releaseDemo();
    }
    const double time = start.time > 0.0 ? start.time : 0.0;
    scoreState.start.time = time;
    setFixedView();
    seedRandom(start.seed);
    glClearColor(0, 0, 0, 0);
    freshEffects(false);
    setMusicStartOffset(time);
    loadDemo();
    scoreState.loadSeed = start.seed;
    anchorDemoTime(time);
}

void restartScore(double time) {
    if (!(time > 0.0))
        time = 0.0;
    scoreState.start.time = time;
    setFixedView();
    glClearColor(0, 0, 0, 0);
    freshEffects(true);
    seedRandom(scoreState.openingRandomState);
    startOpeningEffects();
    restartMusic(time);
    anchorDemoTime(time);
}

void awaitHeardMusic(double time) {
    anchorDemoTime(time);
}

void followHeardMusic() {
    if (!scoreState.awaitingMusic)
        return;
    const double now = readClock();
    if (musicHeld()) {
        // Paused, or silent away from real speed: nothing is heard, and the wait
        // begins again when the music plays.
        scoreState.awaitingSince = now;
        return;
    }
    const double heard = musicHeardSeconds();
    if (heard < 0.0 || now - scoreState.awaitingSince > kLongestSoundWait) {
        scoreState.awaitingMusic = false; // the anchor stays where it stands
        return;
    }
    demoStartTime = static_cast<float>(now - heard - scoreState.awaitingAt);
    if (heard > 0.0)
        scoreState.awaitingMusic = false;
}

std::uint32_t clockSeed() {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(readClock() * 10000.0));
}

void setFixedView() {
    using namespace picture;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(kViewLeft, kViewRight, kViewBottom, kViewTop, kViewNear, kViewFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void resetScore() {
    ScoreSnapshot::fresh().restore();
    demoStartTime = 0.0f;
    lastFrameTime = 0.0f;
    resetMusicState();
    scoreState = ScoreState{};
}

} // namespace canopy
