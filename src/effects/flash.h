// The flash: for 0.6 s a full-screen quad partly inverts the picture beneath
// (each channel c becomes 1 - 0.7 c). Needs a current GL context.
#pragma once

#include "effects/demo_fx.h"

class blendFragment : public DemoFX {
  public:
    float startTime = 0.0f; // clock seconds at the last start

    void start() override;
    // dt is unused. Leaves the identity in the model-view matrix.
    void draw(float dt) override;
};
