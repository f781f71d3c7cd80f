// The score: the start-up order of resources and effects, the layering of each
// frame on the demo clock, and the spectrum accents. Needs a current GL context.
#include "driver/schedule.h"

#include "facts/data_files.h"
#include "facts/score.h"

#include "audio/audio_analysis.h"
#include "driver/music.h"
#include "driver/shell.h"
#include "driver/warm_up.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "effects/tree.h"
#include "graphics/font.h"
#include "graphics/texture.h"
#include "platform/random.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

const float* spectrum = nullptr;
bool creditsStarted = false;

creditPart scoreCredits;
treeFragment scoreTree;
ambientFragment scoreAmbient;
noise0Fragment scoreNoise;
circlesFragment scoreCircles[2];
gradientFragment scoreGradients[2];
blendFragment scoreFlash;

const float* (*spectrumSource)() = musicSpectrum;
bool (*musicStarter)(const char* fileName) = startMusic;

namespace {

using namespace canopy::score;
constexpr float kFadeLength = kCreditsFrom - kFadeFrom; // seconds
constexpr float kSafeGrainAlpha = 0.15f; // the grain's opacity under the guard, at most

const float kSilence[canopy::kSpectrumBands] = {};

// The generator as loadDemo left it for the first effects, so a restart draws
// what a fresh start with the same seed would.
std::uint32_t openingRandomState = 1;

void startOpeningEffects() {
    openingRandomState = canopy::randState();
    scoreAmbient.start();
    scoreNoise.start();
}

} // namespace

void loadDemo() {
    treeTexture1 = new Texture(canopy::files::kTree1, GL_TEXTURE_2D, 24);
    treeTexture2 = new Texture(canopy::files::kTree2, GL_TEXTURE_2D, 24);
    loadAmbient();
    loadCircles();
    makeNoiseTexture();
    gradientTexture = new Texture(canopy::files::kGradientImage, GL_TEXTURE_2D, 24);
    loadCredits();
    startOpeningEffects();
    demoFont = new Font(canopy::files::kFontImage, canopy::files::kFontMetrics);
    // Before the music, so the first frames are drawn on time.
    warmUpScore();
    // The presentation runs with or without sound.
    musicStarter(musicFile());
}

void releaseDemo() {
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
}

void spectrumTriggers() {
    const float* s = spectrum ? spectrum : kSilence;
    if (s[kAccent.band] > kAccent.level) {
        if (!scoreCircles[0].active)
            scoreCircles[0].start();
        scoreGradients[0].start();
        scoreGradients[1].start();
        scoreFlash.start();
        if (!scoreAmbient.morphing)
            scoreAmbient.morph();
    }
    if (s[kSecondAccent.band] > kSecondAccent.level && !scoreCircles[1].active)
        scoreCircles[1].start();
    scoreNoise.alpha = kGrainGain * s[kHigh.band];
    // Under the photosensitivity guard the grain stays a faint veil: at full
    // strength its frame-to-frame swings brighten the whole screen.
    if (safeViewing)
        scoreNoise.alpha = std::min(scoreNoise.alpha, kSafeGrainAlpha);
    if (s[kHigh.band] > kHigh.level) {
        // Drawn whenever the band is loud, whether or not the flash runs.
        int coin = canopy::nextRandom();
        if (coin % 2 == 1 && !scoreFlash.active)
            scoreFlash.start();
    }
}

namespace {

void drawMainSequence(float t, float dt) {
    spectrum = spectrumSource();
    spectrumTriggers();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!scoreAmbient.active)
        scoreAmbient.start();
    scoreAmbient.draw(dt);
    // Circles started earlier wait, still active, for their first draw.
    if (t > kCirclesFrom) {
        if (scoreCircles[0].active)
            scoreCircles[0].draw(dt);
        if (scoreCircles[1].active)
            scoreCircles[1].draw(dt);
    }
    if (scoreGradients[0].active)
        scoreGradients[0].draw(dt);
    if (scoreGradients[1].active)
        scoreGradients[1].draw(dt);
    scoreTree.draw(dt);
    if (scoreNoise.active)
        scoreNoise.draw(dt);
    if (scoreFlash.active)
        scoreFlash.draw(dt);

    if (t > kFadeFrom) {
        // Worked out in double and narrowed once: a float quotient is off by an ulp.
        float a = static_cast<float>(1.0 - (kCreditsFrom - t) / static_cast<double>(kFadeLength));
        glPushAttrib(kAllAttribBits);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, a);
        // Drawn in the identity the tree and the flash left in the model-view matrix.
        drawScreenQuad();
        glPopAttrib();
    }
}

void drawCredits(float t, float dt) {
    if (!creditsStarted) {
        creditsStarted = true;
        scoreCredits.start();
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Takes effect from the next clear: the first credits frame is still black.
    glClearColor(249 / 255.0f, 246 / 255.0f, 1, 1);
    scoreCredits.draw(dt);
    if (t > kEndAfter)
        running = false;
}

} // namespace

void runSchedule(float t, float dt) {
    if (t > kCreditsFrom)
        drawCredits(t, dt);
    else
        drawMainSequence(t, dt);
}

void resetSchedule() {
    spectrum = nullptr;
    creditsStarted = false;
    scoreCredits = creditPart();
    scoreTree = treeFragment();
    scoreAmbient = ambientFragment();
    scoreNoise = noise0Fragment();
    for (circlesFragment& c : scoreCircles)
        c = circlesFragment();
    for (gradientFragment& g : scoreGradients)
        g = gradientFragment();
    scoreFlash = blendFragment();
}

void restartScore() {
    resetSchedule();
    // The grain's walk from its beginning, over the same pool.
    noisePos = 0;
    noiseStride = 0;
    noiseStepRange = 100;
    canopy::seedRandom(openingRandomState);
    startOpeningEffects();
}
