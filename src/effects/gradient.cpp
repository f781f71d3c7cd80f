// Gradient shadows: a black, half-opaque band whose half-width grows from 1.4 to 2.8.
// Needs a current GL context, gradientTexture (set by loadDemo), the clock and the generator.
#include "effects/gradient.h"

#include "effects/fx_common.h"
#include "graphics/texture.h"
#include "platform/random.h"

namespace {
constexpr float kLifetime = 2.0f; // seconds; at exactly this age it is still drawn
}

void gradientFragment::start() {
    active = true;
    startTime = effectClock();
    centerX = 8 * canopy::randomFraction() - 4;
}

void gradientFragment::draw(float) {
    float age = effectClock() - startTime;
    if (age > kLifetime) {
        active = false;
        return;
    }
    float halfAge = static_cast<float>(0.5 * age);
    float growth = static_cast<float>(1.4 * halfAge);
    float w = static_cast<float>(growth + 1.4);

    glPushAttrib(kAllAttribBits);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLoadIdentity();
    glColor4f(0, 0, 0, 0.5f);
    gradientTexture->enable();
    gradientTexture->bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(centerX - w, -3);
    glTexCoord2f(1, 1);
    glVertex2f(centerX + w, -3);
    glTexCoord2f(1, 0);
    glVertex2f(centerX + w, 3);
    glTexCoord2f(0, 0);
    glVertex2f(centerX - w, 3);
    glEnd();
    glPopAttrib();
}
