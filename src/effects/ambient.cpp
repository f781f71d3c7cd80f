// The ambient layer: state update (morph or growth) and drawing of beams and sprites.
// Needs a current GL context, the generator and the clock.
#include "effects/ambient.h"
#include "facts/data_files.h"

#include "assets/timeline.h"
#include "effects/fx_common.h"
#include "graphics/texture.h"
#include "platform/random.h"

// Keeps ten beams and five sprites as plain numbers and draws them blended over the picture. A
// start scatters them; after that each draw either lengthens and enlarges them slowly or, while a
// morph runs, places them between a saved set and a target set by the eased clock time. The curve
// and the texture come from loadAmbient, which has to run before the first draw.
Texture* ambientTexture = nullptr;
TimeLine* ambientMoveTimeLine = nullptr;

namespace {

// A new draw of the random fraction the formulas call r: 0 to 1 inclusive.
float drawFraction() {
    return canopy::randomFraction();
}

float lerp(float from, float to, float e) {
    return from + e * (to - from);
}

} // namespace

void loadAmbient() {
    ambientTexture =
        new Texture(canopy::files::kAmbientImage, GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    ambientMoveTimeLine = new TimeLine();
    ambientMoveTimeLine->loadFile(canopy::files::kAmbientMove);
}

// Deleting a null pointer does nothing, so clearing each pointer is what makes a repeated call
// harmless.
void releaseAmbient() {
    delete ambientMoveTimeLine;
    ambientMoveTimeLine = nullptr;
    delete ambientTexture;
    ambientTexture = nullptr;
}

void ambientFragment::start() {
    morphing = false;
    active = true;
    // One statement per draw: the order of the draws decides the picture.
    for (AmbientSprite& s : sprites) {
        s.x = 6 * drawFraction() - 3;
        s.y = 4 * drawFraction() - 2;
        s.size = 0.1f * drawFraction() + 0.3f;
    }
    for (AmbientBeam& b : beams) {
        b.x = 8 * drawFraction() - 4;
        b.y = 6 * drawFraction() - 3;
        b.angle = 360 * drawFraction();
        b.length = 0.5f * drawFraction() + 0.6f;
        b.halfWidth = 0.1f + 0.1f * drawFraction();
    }
}

// Copies what is on screen as the starting set, so a call during a running morph glides on from
// the in-between places without a jump. Sprite targets are 0.3 to 0.4 in size again, which takes
// back the growth since the last change.
void ambientFragment::morph() {
    morphStartTime = effectClock();
    morphing = true;
    for (int i = 0; i < 10; ++i)
        beamsFrom[i] = beams[i];
    for (int i = 0; i < 5; ++i)
        spritesFrom[i] = sprites[i];
    for (AmbientSprite& s : spritesTo) {
        s.x = 6 * drawFraction() - 3;
        s.y = 6 * drawFraction() - 3;
        s.size = 0.1f * drawFraction() + 0.3f;
    }
    for (AmbientBeam& b : beamsTo) {
        b.x = 8 * drawFraction() - 4;
        b.y = 6 * drawFraction() - 3;
        b.angle = 360 * drawFraction();
        b.length = 0.7f + 0.7f * drawFraction();
        b.halfWidth = 0.12f * drawFraction() + 0.13f;
    }
}

void ambientFragment::draw(float dt) {
    if (morphing) {
        // Doubling the elapsed time makes the glide last half a second: 0.25 s after the start p
        // is 0.5. The morph follows the clock and ignores dt.
        float p = 2 * (effectClock() - morphStartTime);
        if (p > 1.0f) {
            // The ending frame keeps the last interpolated values and does not grow.
            morphing = false;
        } else {
            float e = ambientMoveTimeLine->eval(p);
            for (int i = 0; i < 5; ++i) {
                sprites[i].x = lerp(spritesFrom[i].x, spritesTo[i].x, e);
                sprites[i].y = lerp(spritesFrom[i].y, spritesTo[i].y, e);
                sprites[i].size = lerp(spritesFrom[i].size, spritesTo[i].size, e);
            }
            for (int i = 0; i < 10; ++i) {
                beams[i].x = lerp(beamsFrom[i].x, beamsTo[i].x, e);
                beams[i].y = lerp(beamsFrom[i].y, beamsTo[i].y, e);
                // A plain number: from 350 to 10 the beam turns back the long way.
                beams[i].angle = lerp(beamsFrom[i].angle, beamsTo[i].angle, e);
                beams[i].length = lerp(beamsFrom[i].length, beamsTo[i].length, e);
                beams[i].halfWidth = lerp(beamsFrom[i].halfWidth, beamsTo[i].halfWidth, e);
            }
        }
    } else {
        // Growth is per second, whatever the frame rate, and has no upper limit here: ten seconds
        // add 1 to a beam's length until a start or morph sets new values.
        for (AmbientBeam& b : beams)
            b.length += 0.1f * dt;
        for (AmbientSprite& s : sprites)
            s.size += 0.06f * dt;
    }

    glPushAttrib(kAllAttribBits);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    glLoadIdentity();

    for (const AmbientBeam& b : beams) {
        glPushMatrix();
        glTranslatef(b.x, b.y, 0);
        // Turning after the translation spins the beam about its own pivot. The quad begins 0.3
        // behind the pivot, fully transparent, and reaches half opacity at the front edge.
        glRotatef(b.angle, 0, 0, 1);
        glBegin(GL_QUADS);
        glColor4f(1, 0, 0, 0);
        glVertex2f(-0.3f, -b.halfWidth);
        glColor4f(1, 0, 0, 0.5f);
        glVertex2f(b.length, -b.halfWidth);
        glColor4f(1, 0, 0, 0.5f);
        glVertex2f(b.length, b.halfWidth);
        glColor4f(1, 0, 0, 0);
        glVertex2f(-0.3f, b.halfWidth);
        glEnd();
        glPopMatrix();
    }

    ambientTexture->enable();
    ambientTexture->bind();
    for (int i = 0; i < 5; ++i) {
        // Sprites 0, 2 and 4 are white, 1 and 3 red.
        if (i % 2 == 0)
            glColor4f(1, 1, 1, 0.6f);
        else
            glColor4f(1, 0, 0, 0.6f);
        glPushMatrix();
        glTranslatef(sprites[i].x, sprites[i].y, 0);
        glScalef(sprites[i].size, sprites[i].size, 1);
        drawUnitSquare();
        glPopMatrix();
    }
    ambientTexture->disable();

    glPopMatrix();
    glPopAttrib();
}
