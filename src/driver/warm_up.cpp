// Warming the renderer with the score's own drawing, then restoring every piece
// of state that drawing changed. Needs a current GL context.
#include "driver/warm_up.h"

#include "audio/audio_analysis.h"
#include "driver/schedule.h"
#include "driver/shell.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/flash.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "effects/tree.h"
#include "facts/score.h"
#include "platform/random.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Every accent band loud: all the effects start and the grain is opaque.
float loudBands[canopy::kSpectrumBands];
const float* loudSpectrum() {
    return loudBands;
}

// What the score's drawing may change, copied before and put back after.
struct ScoreState {
    creditPart credits = scoreCredits;
    treeFragment tree = scoreTree;
    ambientFragment ambient = scoreAmbient;
    noise0Fragment noise = scoreNoise;
    circlesFragment circles[2] = {scoreCircles[0], scoreCircles[1]};
    gradientFragment gradients[2] = {scoreGradients[0], scoreGradients[1]};
    blendFragment flash = scoreFlash;
    const float* spectrumNow = spectrum;
    bool credited = creditsStarted;
    bool runningNow = running;
    std::uint32_t generator = canopy::randState();
    int pos = noisePos;
    int stride = noiseStride;
    std::vector<unsigned char> grain{noiseImage, noiseImage + kNoiseImageBytes};
    float fog[4] = {creditFogColor[0], creditFogColor[1], creditFogColor[2], creditFogColor[3]};
    bool fogFilled = creditFogColorFilled;

    void restore() const {
        scoreCredits = credits;
        scoreTree = tree;
        scoreAmbient = ambient;
        scoreNoise = noise;
        std::copy(std::begin(circles), std::end(circles), scoreCircles);
        std::copy(std::begin(gradients), std::end(gradients), scoreGradients);
        scoreFlash = flash;
        spectrum = spectrumNow;
        creditsStarted = credited;
        running = runningNow;
        canopy::seedRandom(generator); // the state is the seed: the sequence resumes exactly
        noisePos = pos;
        noiseStride = stride;
        std::memcpy(noiseImage, grain.data(), grain.size());
        std::copy(std::begin(fog), std::end(fog), creditFogColor);
        creditFogColorFilled = fogFilled;
    }
};

// The fixed-function state outside the effects' own push and pop.
struct GlState {
    GLfloat clear[4];
    GLfloat projection[16];
    GLfloat modelView[16];
    GLint matrixMode = GL_MODELVIEW;

    GlState() {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    }
    void restore() const {
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView);
        glMatrixMode(static_cast<GLenum>(matrixMode));
    }
};

} // namespace

void warmUpScore() {
    using namespace canopy::score;
    const ScoreState score;
    const GlState gl;
    std::fill(std::begin(loudBands), std::end(loudBands), 1.0f);
    const float* (*source)() = spectrumSource;
    spectrumSource = loudSpectrum;

    constexpr float kStep = 0.02f;       // seconds, a frame at 50 fps
    const float main = kCirclesFrom + 1; // every accent starts here
    runSchedule(main, kStep);
    // Both arrangements of the discs, each drawn while the others run.
    for (int variant = 0; variant < 2; ++variant) {
        scoreCircles[0].variant = variant;
        scoreCircles[1].variant = 1 - variant;
        runSchedule(main + kStep, kStep);
    }
    runSchedule((kFadeFrom + kCreditsFrom) / 2, kStep);
    runSchedule(kCreditsFrom + 1, kStep); // the credits' first frame, still on black
    runSchedule(kCreditsFrom + 1 + kStep, kStep);
    glFinish();

    spectrumSource = source;
    gl.restore();
    score.restore();
}
