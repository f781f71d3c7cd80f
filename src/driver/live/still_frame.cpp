// The paused still: one texture the size of the picture, copied from the
// framebuffer it is drawn in and drawn back as a single quad. Needs a current GL context.
#include "driver/live/still_frame.h"

#include "audio/audio_analysis.h"
#include "driver/live/display.h"
#include "driver/live/live_state.h"
#include "driver/score/demo_time.h"
#include "driver/score/schedule.h"
#include "driver/score/score_state.h"

#include <GL/gl.h>

#include <memory>

namespace canopy {

namespace {

canopy::StillState& still = canopy::live.still;

// The source the moment's frame was drawn again in place of comes back.
void endStillReplay() {
    still.replay.reset();
}

} // namespace

void keepStillMoment(float t, float dt) {
    still.moment = ScoreSnapshot::capture();
    still.momentTime = t;
    still.momentStep = dt;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, still.momentClearColour);
}

void keepStillFrame() {
    // The spectrum of the frame is valid until the next read: copied now (a
    // moment drawn again read the copy itself).
    if (!still.replay)
        still.momentSpectrum.set(spectrum);
    endStillReplay();
    const int w = pictureSize().width, h = pictureSize().height;
    glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
    if (still.texture == 0)
        glGenTextures(1, &still.texture);
    glBindTexture(GL_TEXTURE_2D, still.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, w, h, 0);
    glPopAttrib();
    still.width = w;
    still.height = h;
    still.kept = true;
}

bool stillFrameKept() {
    return still.kept;
}

// The picture copied back into its own framebuffer, not drawing over the window
// in window pixels: the window painter has no part in it.
void drawStillFrame() {
    if (!still.kept)
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Over the whole picture, which a resize under --native may have made larger
    // or smaller than the still.
    glViewport(0, 0, pictureSize().width, pictureSize().height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, still.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

bool returnToStillMoment(float& t, float& dt) {
    if (!still.kept || !still.moment)
        return false;
    // `running` is the frame loop's (Escape, a closed window), not the moment's.
    const bool wasRunning = running;
    still.moment->restore();
    running = wasRunning;
    t = still.momentTime;
    dt = still.momentStep;
    const GLfloat* c = still.momentClearColour;
    glClearColor(c[0], c[1], c[2], c[3]);
    still.kept = false;
    // The music holds its sample while paused, but the layer's analyser need
    // not give the same magnitudes again: the moment's own are handed over.
    if (!still.replay)
        still.replay = std::make_unique<ScopedSpectrum>(still.momentSpectrum);
    return true;
}

void dropStillFrame() {
    endStillReplay();
    still.kept = false;
    still.moment.reset();
}

void releaseStillFrame() {
    endStillReplay();
    if (still.texture)
        glDeleteTextures(1, &still.texture);
    still = canopy::StillState{};
}

} // namespace canopy
