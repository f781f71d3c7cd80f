// The paused still: one texture the size of the picture, copied from the
// framebuffer it is drawn in and drawn back as a single quad. Needs a current GL context.
#include "driver/still_frame.h"

#include "driver/display.h"

#include <GL/gl.h>

namespace {

// Copies the picture out of the framebuffer into a texture and can paint it back over the whole
// picture area. keepStillFrame fills the texture and raises the kept flag; drawStillFrame paints
// only while that flag is up, and dropStillFrame lowers it. The texture name outlives a drop, so
// the next copy reuses it.
GLuint stillTexture = 0;
int stillWidth = 0;  // pixels
int stillHeight = 0; // pixels
bool kept = false;

} // namespace

void keepStillFrame() {
    const int w = kPictureWidth, h = kPictureHeight;
    glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
    if (stillTexture == 0)
        glGenTextures(1, &stillTexture);
    glBindTexture(GL_TEXTURE_2D, stillTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Reads from the lower left corner of the current read buffer, so the picture must still be
    // there. The call defines the texture's storage anew each time.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, w, h, 0);
    glPopAttrib();
    stillWidth = w;
    stillHeight = h;
    kept = true;
}

bool stillFrameKept() {
    return kept;
}

void drawStillFrame() {
    if (!kept)
        return;
    // Attributes cover the matrix mode but not the matrices, which need their own push and pop
    // below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, stillWidth, stillHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stillTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With both matrices at the identity, corners at -1 and 1 are the edges of the viewport.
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

void dropStillFrame() {
    kept = false;
}
