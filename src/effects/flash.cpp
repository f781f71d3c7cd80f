// The flash: constant-strength partial inversion for 0.6 s after the last start,
// or under the guard a soft brightening that fades in 0.25 s, rate-limited.
// Needs a current GL context and the clock.
#include "effects/flash.h"

#include "effects/fx_common.h"

namespace {
constexpr float kLifetime = 0.6f; // seconds; at exactly this age it is still drawn

// Under the guard: a white veil of this opacity at the start, gone after
// kSafeLifetime, and no new start sooner than kSafeInterval after the last one.
constexpr float kSafeStrength = 0.22f;
constexpr float kSafeLifetime = 0.25f; // seconds
constexpr float kSafeInterval = 0.5f;  // seconds: two flashes a second at most
} // namespace

void blendFragment::start() {
    float now = effectClock();
    if (safe && startedOnce_ && now - startTime < kSafeInterval)
        return; // an accent inside the interval is not shown: the rate limit
    startedOnce_ = true;
    active = true;
    startTime = now;
}

void blendFragment::draw(float) {
    float age = effectClock() - startTime;
    if (age > (safe ? kSafeLifetime : kLifetime)) {
        active = false;
        return;
    }
    glPushAttrib(kAllAttribBits);
    glEnable(GL_BLEND);
    glLoadIdentity();
    if (safe) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, kSafeStrength * (1 - age / kSafeLifetime));
    } else {
        // dst' = (1 - dst) + dst * (1 - 0.7): black turns white, white turns 0.3 grey.
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 0.7f);
    }
    drawScreenQuad();
    glPopAttrib();
}
