// Gradient shadows: a soft dark band over the full screen height at a random x,
// shaped by the alpha of gradientTexture, widening for 2 s. Needs a current GL context.
#pragma once

#include "effects/demo_fx.h"

class gradientFragment : public DemoFX {
  public:
    float startTime = 0.0f; // clock seconds at the last start
    float centerX = 0.0f;   // centre of the band, view units, -4..4

    void start() override;
    // dt is unused. Leaves the identity in the model-view matrix.
    void draw(float dt) override;
};
