// The closing credits: twenty lit, fogged, swinging copies of the model around a
// common centre, emerging from the white, beside the olive-tinted credits picture.
// Needs a current GL context; loadCredits reads the picture and the model.
#pragma once

#include "assets/mesh.h"
#include "effects/demo_fx.h"

class Texture;

struct CreditItem {
    Vector3 tilt;            // fixed orientation, degrees about X, Y and Z
    bool increasing = false; // the swing's direction: true while angle grows
    float angle = 0.0f;      // swing about Y, degrees, between about 0 and 90
};

class creditPart : public DemoFX {
  public:
    CreditItem items[20];   // the copies, in drawing order
    float startTime = 0.0f; // clock seconds at the last start

    // Draws the items' random orientations and swing angles (80 draws).
    void start() override;
    // Leaves the projection at the 640 x 480 box and the model-view at the identity.
    void draw(float dt) override;
    // Deletes the picture and the model.
    void release() override;
    // Draws every item and advances its swing by `step` degrees.
    void drawCluster(float step);
};

extern Texture* creditTexture;    // "data/image1.png"
extern Mesh* creditMesh;          // "data/biot2.data"
extern float creditFogColor[4];   // the near-white of the background, filled on the first draw
extern bool creditFogColorFilled; // set by that first draw

void loadCredits();
// The colours loadCredits gives the model's first three groups.
void colourCreditGroups(Mesh& mesh);

namespace canopy {

// The model's drawing (every group's draw(), in order) compiled once into a GL
// display list, so the twenty copies are issued without the per-vertex calls of
// each: loadCredits compiles it, and whatever changes creditMesh's groups
// compiles it again. A creditMesh it was not compiled from is drawn call by call.
void compileCreditModel();

} // namespace canopy
