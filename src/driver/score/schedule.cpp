// The schedule: the layering of each frame on the demo clock, the same layers
// as a list, and the spectrum accents. Needs a current GL context and a started
// score (the list needs neither).
#include "driver/score/schedule.h"

#include "facts/cues.h"

#include "audio/audio_analysis.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/score_state.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "effects/tree.h"
#include "platform/random.h"

#include <GL/gl.h>

#include <algorithm>

const float* spectrum = nullptr;
bool creditsStarted = false;

creditPart scoreCredits;
treeFragment scoreTree;
ambientFragment scoreAmbient;
noise0Fragment scoreNoise;
circlesFragment scoreCircles[2];
gradientFragment scoreGradients[2];
blendFragment scoreFlash;

namespace {

using namespace canopy::score;
constexpr float kFadeLength = kCreditsFrom - kFadeFrom; // seconds
constexpr float kSafeGrainAlpha = 0.15f; // the grain's opacity under the guard, at most

const float kSilence[canopy::kSpectrumBands] = {};

} // namespace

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
    if (canopy::scoreState.start.safe)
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
    spectrum = musicSpectrum();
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
        // Under the guard the black first frame would be a hard full-screen
        // change between the white fade and the credits: clear it near-white too.
        if (canopy::scoreState.start.safe)
            glClearColor(249 / 255.0f, 246 / 255.0f, 1, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Takes effect from the next clear: the first credits frame is still black.
    glClearColor(249 / 255.0f, 246 / 255.0f, 1, 1);
    scoreCredits.draw(dt);
    if (t > kEndAfter)
        running = false;
}

} // namespace

// What drawMainSequence and drawCredits above draw, in their order: a layer
// added, moved or given a condition there is changed here too.
std::vector<canopy::DrawnLayer> canopy::drawnLayers(float t) {
    std::vector<DrawnLayer> layers;
    if (t > kCreditsFrom) {
        if (creditsStarted)
            layers.push_back({ScoreLayer::Credits});
        return layers;
    }
    if (scoreAmbient.active)
        layers.push_back({ScoreLayer::BeamsAndSprites, scoreAmbient.morphing});
    if (t > kCirclesFrom) {
        if (scoreCircles[0].active)
            layers.push_back({ScoreLayer::Disc1});
        if (scoreCircles[1].active)
            layers.push_back({ScoreLayer::Disc2});
    }
    if (scoreGradients[0].active)
        layers.push_back({ScoreLayer::Shadow1});
    if (scoreGradients[1].active)
        layers.push_back({ScoreLayer::Shadow2});
    layers.push_back({ScoreLayer::Trees});
    if (scoreNoise.active)
        layers.push_back({ScoreLayer::Grain});
    if (scoreFlash.active)
        layers.push_back({ScoreLayer::Flash});
    if (t > kFadeFrom)
        layers.push_back({ScoreLayer::FadeToWhite});
    return layers;
}

void runSchedule(float t, float dt) {
    if (t > kCreditsFrom)
        drawCredits(t, dt);
    else
        drawMainSequence(t, dt);
}
