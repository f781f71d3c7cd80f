// Circles: random placement at start, and the two arrangements of discs.
// Needs a current GL context, the generator and the clock.
#include "effects/circles.h"
#include "facts/data_files.h"

#include "assets/timeline.h"
#include "effects/fx_common.h"
#include "graphics/texture.h"
#include "platform/random.h"

// Shows a short-lived group of four discs that drifts sideways while its satellites turn. A start
// draws the place, size, drift and arrangement at random; each draw then works out fade, drift and
// angles from the age alone, so nothing builds up between frames. Past its lifetime the group
// switches itself off. The texture and both curves are shared by the groups, and loadCircles has
// to run before the first draw.
Texture* circleTexture = nullptr;
TimeLine* circleBlendTimeLine = nullptr;
TimeLine* circleMoveTimeLine = nullptr;

namespace {

constexpr float kLifetime = 1.4f; // seconds; at exactly this age the group is still drawn

TimeLine* loadCurve(const char* fileName) {
    TimeLine* curve = new TimeLine();
    curve->loadFile(fileName); // a bad file is reported as itself
    return curve;
}

} // namespace

void loadCircles() {
    circleTexture =
        new Texture(canopy::files::kCircleImage, GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    circleBlendTimeLine = loadCurve(canopy::files::kCircleBlend);
    circleMoveTimeLine = loadCurve(canopy::files::kCircleMove);
}

void releaseCircles() {
    delete circleMoveTimeLine;
    circleMoveTimeLine = nullptr;
    delete circleBlendTimeLine;
    circleBlendTimeLine = nullptr;
    delete circleTexture;
    circleTexture = nullptr;
}

void circlesFragment::start() {
    active = true;
    startTime = effectClock();
    x = 3 * canopy::randomFraction() - 1.5f;
    y = 2.6f * canopy::randomFraction() - 1.3f;
    scale = canopy::randomFraction() + 1.2f;
    swing = 0.7f * canopy::randomFraction() + 1;
    // An odd number sends the group left instead of right where the curve is positive; the
    // distance factor stays 1 to 1.7.
    if (canopy::nextRandom() % 2 == 1)
        swing = -swing;
    variant = canopy::nextRandom() % 2;
}

void circlesFragment::draw(float) {
    float age = effectClock() - startTime;
    // Leaves before any GL state is pushed, so there is nothing to pop.
    if (age > kLifetime) {
        active = false;
        return;
    }
    float u = age / kLifetime;
    float alpha = circleBlendTimeLine->eval(u);

    glPushAttrib(kAllAttribBits);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    glLoadIdentity();

    float m = circleMoveTimeLine->eval(u);
    // The drift comes before the scaling, so the group's size does not stretch it: a curve value
    // of 0.5 with a swing of 1.5 moves it 0.75.
    glTranslatef(x + m * swing, y, 0);
    glScalef(scale, scale, 1);

    circleTexture->enable();
    circleTexture->bind();

    // Fifteen degrees a second, so the satellites turn only 21 degrees in the whole 1.4 s.
    float a = 15 * age; // degrees
    if (variant == 0) {
        glPushMatrix();
        glColor4f(1, 1, 1, alpha);
        drawUnitSquare();
        glPopMatrix();

        glPushMatrix();
        glColor4f(1, 0, 0, alpha);
        glRotatef(a, 0, 0, 1);
        glTranslatef(1.5f, 0, 0);
        glScalef(0.5f, 0.5f, 0.5f);
        drawUnitSquare();
        // The moon orbits this satellite, so it is drawn inside its matrix.
        glPushMatrix();
        glColor4f(1, 1, 1, alpha);
        // The satellite's matrix already holds one turn, so the moon's direction turns by twice
        // the angle. Its distance shrinks with the satellite too: 1.4 at half scale is 0.7.
        glRotatef(a, 0, 0, 1);
        glTranslatef(1.4f, 0, 0);
        glScalef(0.4f, 0.4f, 0.4f);
        drawUnitSquare();
        glPopMatrix();
        glPopMatrix();

        glPushMatrix();
        glColor4f(1, 0, 0, alpha);
        glRotatef(a, 0, 0, -1);
        glTranslatef(0, -1.5f, 0);
        glScalef(0.5f, 0.5f, 0.5f);
        drawUnitSquare();
        glPopMatrix();
    } else {
        glPushMatrix();
        glColor4f(1, 0, 0, alpha);
        glScalef(0.6f, 0.6f, 0.6f);
        drawUnitSquare();
        glPopMatrix();

        glPushMatrix();
        glColor4f(1, 1, 1, alpha);
        glRotatef(a, 0, 0, -1);
        glTranslatef(-1.6f, 0, 0);
        glScalef(1, 1, 1);
        drawUnitSquare();
        // The moon continues from the satellite's matrix and colour.
        glRotatef(2 * a, 0, 0, 1);
        glTranslatef(0, 1.7f, 0);
        glScalef(0.7f, 0.7f, 0.7f);
        drawUnitSquare();
        glPopMatrix();

        glPushMatrix();
        // Popping a matrix does not restore the colour, so this disc keeps the white set for the
        // satellite.
        glRotatef(a, 0, 0, 1);
        glTranslatef(0, -1, 0);
        glScalef(0.4f, 0.4f, 0.4f);
        drawUnitSquare();
        glPopMatrix();
    }

    glPopMatrix();
    glPopAttrib();
}
