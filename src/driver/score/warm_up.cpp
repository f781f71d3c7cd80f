// Warming the renderer with the score's own drawing, then restoring every piece
// of state that drawing changed. Needs a current GL context.
#include "driver/score/warm_up.h"

#include "audio/audio_analysis.h"
#include "driver/score/schedule.h"
#include "driver/score/score_snapshot.h"
#include "driver/score/score_state.h"
#include "driver/score/spectrum_source.h"
#include "effects/circles.h"
#include "facts/cues.h"
#include "facts/picture.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace canopy {

namespace {

// The one tile of llvmpipe's 64 x 64 at the picture's centre, where every
// effect draws: the renderer compiles what a frame needs whatever the scissor
// leaves, and the pixels cost a hundredth of a whole picture's.
constexpr GLint kWarmTile = 64; // pixels
constexpr GLint kWarmX = picture::kWidth / 2 / kWarmTile * kWarmTile;
constexpr GLint kWarmY = picture::kHeight / 2 / kWarmTile * kWarmTile;

// The fixed-function state outside the effects' own push and pop.
struct GlState {
    GLfloat clear[4];
    GLfloat projection[16];
    GLfloat modelView[16];
    GLint matrixMode = GL_MODELVIEW;
    GLint scissorBox[4];
    GLboolean scissor = GL_FALSE;

    GlState() {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
    }
    void restore() const {
        if (!scissor)
            glDisable(GL_SCISSOR_TEST);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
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
    const canopy::ScoreSnapshot score = canopy::ScoreSnapshot::capture();
    const GlState gl;
    glEnable(GL_SCISSOR_TEST);
    glScissor(kWarmX, kWarmY, kWarmTile, kWarmTile);
    // Every accent band loud: all the effects start and the grain is opaque.
    canopy::FixedSpectrum loudBands(1.0f);
    const canopy::ScopedSpectrum loud(loudBands);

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

    gl.restore();
    score.restore();
}

} // namespace canopy
