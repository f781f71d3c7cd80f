// The closing credits: loading and recolouring the model, the fog that thins over
// six seconds, the swinging cluster and the fading picture.
// Needs a current GL context with GLU, the clock and the generator.
#include "effects/credits.h"
#include "facts/data_files.h"

#include "effects/fx_common.h"
#include "graphics/texture.h"
#include "platform/random.h"

#include <GL/glu.h>

#include <algorithm>

Texture* creditTexture = nullptr;
Mesh* creditMesh = nullptr;
float creditFogColor[4] = {};
bool creditFogColorFilled = false;

namespace {

constexpr float kFadeIn = 6.0f; // seconds over which the fog thins and the picture appears

GLuint creditModelList = 0;           // 0: none compiled
const Mesh* creditListMesh = nullptr; // the model it was compiled from

void releaseCreditModel() {
    if (creditModelList)
        glDeleteLists(creditModelList, 1);
    creditModelList = 0;
    creditListMesh = nullptr;
}

void drawCreditModel() {
    if (!creditMesh)
        return;
    if (creditModelList && creditListMesh == creditMesh) {
        glCallList(creditModelList);
        return;
    }
    for (const MeshGroup& group : creditMesh->groups)
        group.draw();
}

// The first three groups of the model, in order.
constexpr float kGroupColors[3][3] = {
    {139 / 255.0f, 69 / 255.0f, 63 / 255.0f},  // dark red-brown
    {138 / 255.0f, 126 / 255.0f, 77 / 255.0f}, // olive
    {94 / 255.0f, 116 / 255.0f, 117 / 255.0f}, // grey-teal
};

} // namespace

void loadCredits() {
    creditTexture = new Texture(canopy::files::kCreditsImage, GL_TEXTURE_2D, TEX_BILINEAR);
    creditMesh = new Mesh(canopy::files::kCreditsModel);
    colourCreditGroups(*creditMesh);
    canopy::compileCreditModel();
}

void canopy::compileCreditModel() {
    releaseCreditModel();
    if (!creditMesh)
        return;
    creditModelList = glGenLists(1);
    if (!creditModelList)
        return; // drawn call by call
    glNewList(creditModelList, GL_COMPILE);
    for (const MeshGroup& group : creditMesh->groups)
        group.draw();
    glEndList();
    creditListMesh = creditMesh;
}

void colourCreditGroups(Mesh& mesh) {
    // A model with fewer groups (a missing file gives none) has only those recoloured.
    size_t recoloured = std::min<size_t>(3, mesh.groups.size());
    for (size_t g = 0; g < recoloured; ++g) {
        float* color = mesh.groups[g].color;
        color[0] = kGroupColors[g][0];
        color[1] = kGroupColors[g][1];
        color[2] = kGroupColors[g][2];
        color[3] = 1.0f;
    }
}

void creditPart::start() {
    for (CreditItem& item : items) {
        int r1 = canopy::nextRandom();
        int r2 = canopy::nextRandom();
        int r3 = canopy::nextRandom();
        int r4 = canopy::nextRandom();
        item.tilt.x = r1 / 32767.0f * 360;
        item.tilt.y = r2 / 32767.0f * 360;
        item.tilt.z = r3 / 32767.0f * 360;
        item.increasing = true;
        item.angle = r4 / 32767.0f * 90;
    }
    startTime = effectClock();
}

void creditPart::drawCluster(float step) {
    for (CreditItem& item : items) {
        glPushMatrix();
        glRotatef(item.tilt.x, 1, 0, 0);
        glRotatef(item.tilt.y, 0, 1, 0);
        glRotatef(item.tilt.z, 0, 0, 1);
        // The whole cluster spins with the clock itself, not with the credits' age.
        glRotatef(effectClock() * 40, 1, 0, 0);
        glRotatef(item.angle, 0, 1, 0);
        glTranslatef(0.4f, 0, 0);
        // Advanced after its transform was issued: the new angle shows next frame.
        if (item.increasing) {
            item.angle += step;
            if (item.angle > 90)
                item.increasing = false;
        } else {
            item.angle -= step;
            if (item.angle < 0)
                item.increasing = true;
        }
        drawCreditModel();
        glPopMatrix();
    }
}

void creditPart::draw(float dt) {
    glPushAttrib(kAllAttribBits);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1.3333333333333333, 0.1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(-3, 0, 5, 1, 0, 0, 0, 1, 0);

    glEnable(GL_FOG);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHT0);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glFogi(GL_FOG_MODE, GL_LINEAR);

    if (!creditFogColorFilled) {
        creditFogColorFilled = true;
        creditFogColor[0] = 249 / 255.0f;
        creditFogColor[1] = 246 / 255.0f;
        creditFogColor[2] = 255 / 255.0f;
        creditFogColor[3] = 1.0f;
    }
    glFogfv(GL_FOG_COLOR, creditFogColor);

    float u = effectClock() - startTime;
    // Early on the whole cluster (about 5.8 units from the eye) lies past the fog's end.
    glFogf(GL_FOG_START, static_cast<float>(u < kFadeIn ? u / 6.0 * 2.3 : 2.3));
    glFogf(GL_FOG_END, static_cast<float>(u < kFadeIn ? u / 6.0 * 8 : 8.0));

    const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1};
    const GLfloat white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    glMaterialf(GL_FRONT, GL_SHININESS, 100);
    glEnable(GL_COLOR_MATERIAL);

    drawCluster(static_cast<float>(4.5 * dt));

    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.5f, 0.5f, 0, static_cast<float>(u < kFadeIn ? u * 0.7 / 6 : 0.7));

    if (creditTexture) {
        creditTexture->enable();
        creditTexture->bind();
    }
    glPushMatrix();
    glTranslatef(384, 128, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(255, 0);
    glTexCoord2f(1, 0);
    glVertex2f(255, 255);
    glTexCoord2f(0, 0);
    glVertex2f(0, 255);
    glEnd();
    glPopMatrix();
    if (creditTexture)
        creditTexture->disable();

    // The matrices are not restored: nothing is drawn after the credits.
    glPopAttrib();
}

void creditPart::release() {
    releaseCreditModel();
    delete creditMesh;
    creditMesh = nullptr;
    delete creditTexture;
    creditTexture = nullptr;
}
