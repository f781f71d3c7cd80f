// Tree silhouettes: the same quad drawn three times, black, shaped by texture alpha.
// Needs a current GL context and the tree textures set by loadDemo.
#include "effects/tree.h"

#include "effects/fx_common.h"
#include "graphics/texture.h"

namespace {

// x -4..0, y -3..2, the picture's top row (t = 0) at y = 2.
void drawSilhouetteQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-4, 2);
    glTexCoord2f(1, 0);
    glVertex2f(0, 2);
    glTexCoord2f(1, 1);
    glVertex2f(0, -3);
    glTexCoord2f(0, 1);
    glVertex2f(-4, -3);
    glEnd();
}

} // namespace

void treeFragment::draw(float) {
    glPushAttrib(kAllAttribBits);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Not pushed: the later layers rely on finding the identity here.
    glLoadIdentity();

    treeTexture1->enable();
    treeTexture1->bind();
    glColor4f(0, 0, 0, 1);
    drawSilhouetteQuad();

    glPushMatrix();
    glTranslatef(5, 0, 0);
    drawSilhouetteQuad();
    glPopMatrix();

    glPushMatrix();
    treeTexture2->bind();
    glTranslatef(3, 0, 0);
    drawSilhouetteQuad();
    glPopMatrix();

    glPopAttrib();
}
