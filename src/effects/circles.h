// Circles: a short-lived group of four textured discs (core, two satellites, a
// moon) that drifts, turns and fades along two curves for 1.4 s.
// Needs a current GL context for drawing; loadCircles reads three data files.
#pragma once

#include "effects/demo_fx.h"

class Texture;
class TimeLine;

class circlesFragment : public DemoFX {
  public:
    float startTime = 0.0f;   // clock seconds at the last start
    float x = 0.0f, y = 0.0f; // centre before the drift, view units
    float scale = 0.0f;       // size factor of the whole group
    float swing = 0.0f;       // signed drift amplitude, view units
    int variant = 0;          // 0 or 1: the arrangement of the satellites

    void start() override;
    // dt is unused: the picture follows the clock alone.
    void draw(float dt) override;
};

extern Texture* circleTexture;        // "data/image6.png", every disc
extern TimeLine* circleBlendTimeLine; // alpha of every disc over the 1.4 s
extern TimeLine* circleMoveTimeLine;  // sideways drift, times swing

void loadCircles();
// Deletes what loadCircles made; safe to call twice or before a load.
void releaseCircles();
