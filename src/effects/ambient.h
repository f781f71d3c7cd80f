// The ambient layer: ten red beams and five textured sprites behind everything,
// gliding along a curve to new random places on the music's accents.
// Needs a current GL context for drawing; loadAmbient reads two data files.
#pragma once

#include "effects/demo_fx.h"

class Texture;
class TimeLine;

struct AmbientSprite {
    float x = 0.0f, y = 0.0f; // centre, view units
    float size = 0.0f;        // half the side of the drawn square, view units
};

struct AmbientBeam {
    float x = 0.0f, y = 0.0f; // pivot, view units
    float length = 0.0f;      // pivot to the front edge, view units
    float halfWidth = 0.0f;   // view units
    float angle = 0.0f;       // degrees, counter-clockwise
};

class ambientFragment : public DemoFX {
  public:
    AmbientSprite sprites[5];     // drawn
    AmbientSprite spritesFrom[5]; // at the start of the running morph
    AmbientSprite spritesTo[5];   // targets of the running morph
    AmbientBeam beams[10];
    AmbientBeam beamsFrom[10];
    AmbientBeam beamsTo[10];
    float morphStartTime = 0.0f; // clock seconds
    bool morphing = false;

    // Scatters every element at random and cancels any morph.
    void start() override;
    // Advances the morph or the slow growth, then draws.
    void draw(float dt) override;
    // Starts a half-second glide towards new random targets.
    void morph();
};

extern Texture* ambientTexture;       // "data/image4.png"
extern TimeLine* ambientMoveTimeLine; // "data/ambientMoveTimeLine.data", easing of the morph

void loadAmbient();
// Deletes what loadAmbient made; safe to call twice or before a load.
void releaseAmbient();
