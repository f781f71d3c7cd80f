// The flash: for 0.6 s a full-screen quad partly inverts the picture beneath
// (each channel c becomes 1 - 0.7 c). With the photosensitivity guard on it is
// a short, soft brightening instead, at most one every 0.5 s. Needs a current
// GL context.
#pragma once

#include "effects/demo_fx.h"

class blendFragment : public DemoFX {
  public:
    float startTime = 0.0f; // clock seconds at the last start
    // The photosensitivity guard (--safe), set by the score when it starts: no
    // full-screen inversion, and at most two flashes in any second.
    bool safe = false;

    void start() override;
    // dt is unused. Leaves the identity in the model-view matrix.
    void draw(float dt) override;

  private:
    bool startedOnce_ = false; // the guard's rate limit needs a first start to count from
};
