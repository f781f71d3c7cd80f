// The noise layer: a full-screen veil of white grain, a 512 x 512 alpha texture
// rebuilt at most every 0.02 s by walking a pool of random bytes with a growing
// stride, drawn with the opacity the spectrum gives. Needs a current GL context.
#pragma once

#include "effects/demo_fx.h"

#include <GL/gl.h>

constexpr int kNoiseSize = 512;                           // texels across and down
constexpr int kNoiseImageBytes = kNoiseSize * kNoiseSize; // one alpha byte per texel
constexpr int kNoisePoolBytes = 32768;                    // a power of two: the walk wraps by mask

extern GLuint noiseTextureId;                      // the GL_ALPHA texture
extern unsigned char noiseImage[kNoiseImageBytes]; // rows top first; zero until the first rebuild
extern unsigned char noisePool[kNoisePoolBytes];   // random alpha values 16..175
extern int noisePos;                               // where the next rebuild starts in the pool
extern int noiseStride;                            // step of the walk; grows at every rebuild
extern int noiseStepRange;                         // a rebuild adds 1..noiseStepRange to the stride

// Creates the texture (all zero) and fills the pool from the generator.
void makeNoiseTexture();

// One rebuild: grows the stride by one draw, then refills noiseImage by the walk.
void rebuildNoiseImage();

class noise0Fragment : public DemoFX {
  public:
    float regenTimer = 0.0f; // seconds accumulated since the last rebuild
    float alpha = 0.0f;      // opacity; the spectrum triggers write it every frame

    void start() override;
    // Rebuilds when due, uploads the image (every call) and draws it.
    void draw(float dt) override;
    // Deletes the texture and makes the layer inactive.
    void release() override;
};
