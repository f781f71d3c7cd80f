// What every effect shares: the clock narrowed to float, the attribute mask the
// effects push, and the resources the score's loadDemo makes for them.
// The resource pointers are defined in driver/schedule.cpp, which sets them.
#pragma once

#include "platform/clock.h"

#include <GL/gl.h>

class Texture;
class Font;

// Every attribute group: each effect saves all of its GL state and restores it.
constexpr GLbitfield kAllAttribBits = 0xFFFFF;

// "The clock": seconds, narrowed to float as every effect uses it.
inline float effectClock() {
    return static_cast<float>(canopy::readClock());
}

// Set by loadDemo, used by the effects, never freed.
extern Texture* treeTexture1;    // "data/tr1.png", treeFragment
extern Texture* treeTexture2;    // "data/tr2.png", treeFragment
extern Texture* gradientTexture; // "data/image5.png", gradientFragment
extern Font* demoFont;           // "data/font.png"; kept for the run, no frame draws text

// One untextured quad over the whole -4..4 x -3..3 screen, corners in the order
// (-4, -3), (4, -3), (4, 3), (-4, 3).
inline void drawScreenQuad() {
    glBegin(GL_QUADS);
    glVertex2f(-4, -3);
    glVertex2f(4, -3);
    glVertex2f(4, 3);
    glVertex2f(-4, 3);
    glEnd();
}
