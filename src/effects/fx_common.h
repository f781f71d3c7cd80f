// What every effect shares: the clock narrowed to float, the attribute mask the
// effects push, two quads, and the resources the score's loadDemo makes for them
// (defined in effects/fx_common.cpp, set by loadDemo).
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

// Set by loadDemo, used by the effects.
extern Texture* treeTexture1;    // files::kTree1, treeFragment
extern Texture* treeTexture2;    // files::kTree2, treeFragment
extern Texture* gradientTexture; // files::kGradientImage, gradientFragment
extern Font* demoFont;           // files::kFontImage; kept for the run, no frame draws text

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

// The quad (-1, -1)..(1, 1) with the picture upright (t = 0 at the top): the
// ambient blossom and every disc.
inline void drawUnitSquare() {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glEnd();
}
