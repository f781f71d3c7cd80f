// The flash: constant-strength partial inversion for 0.6 s after the last start.
// Needs a current GL context and the clock.
#include "effects/flash.h"

#include "effects/fx_common.h"

namespace {
constexpr float kLifetime = 0.6f; // seconds; at exactly this age it is still drawn
}

void blendFragment::start() {
    active = true;
    startTime = effectClock();
}

void blendFragment::draw(float) {
    float age = effectClock() - startTime;
    if (age > kLifetime) {
        active = false;
        return;
    }
    glPushAttrib(kAllAttribBits);
    glEnable(GL_BLEND);
    // dst' = (1 - dst) + dst * (1 - 0.7): black turns white, white turns 0.3 grey.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    glLoadIdentity();
    glColor4f(1, 1, 1, 0.7f);
    drawScreenQuad();
    glPopAttrib();
}
