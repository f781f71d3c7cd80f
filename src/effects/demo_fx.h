// DemoFX: the interface every visual effect implements. Effects are static
// objects, never deleted, so there is deliberately no virtual destructor.
#pragma once

class DemoFX {
  public:
    bool active = false; // true while the effect runs; the schedule reads it

    // Begins or restarts the effect.
    virtual void start() = 0;
    // Draws one frame; dt is the frame step in seconds.
    virtual void draw(float dt) = 0;
    // Frees the effect's GL resources; the shell never calls it.
    virtual void release() {}
};
