// MeshGroup::draw in a real Mesa context: what reaches GL (feedback mode) and what
// lands in the frame, each triangle lit by its first corner's normal. Run under Xvfb.
#include "assets/mesh.h"
#include "support/gl_context.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

namespace {

// Lighting whose result is 0.8 * max(0, n . z): light 0 along +z, no ambient term.
void lightFromViewer() {
    const GLfloat zero[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

struct FedVertex {
    float x, y, r, g, b, a;
};

// The triangles draw() sends, as GL_3D_COLOR feedback.
std::vector<std::vector<FedVertex>> feedback(const MeshGroup& group) {
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    group.draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<std::vector<FedVertex>> polygons;
    for (GLint i = 0; i < used;) {
        EXPECT_EQ(buffer[i], static_cast<GLfloat>(GL_POLYGON_TOKEN));
        if (buffer[i] != GL_POLYGON_TOKEN)
            break;
        const int n = static_cast<int>(buffer[i + 1]);
        i += 2;
        std::vector<FedVertex> poly;
        for (int k = 0; k < n; ++k, i += 7)
            poly.push_back({buffer[i], buffer[i + 1], buffer[i + 3], buffer[i + 4], buffer[i + 5],
                            buffer[i + 6]});
        polygons.push_back(poly);
    }
    return polygons;
}

MeshGroup sampleGroup() {
    MeshGroup g;
    g.vertices = {{-2, -1, 0}, {0, -1, 0}, {-1, 1, 0}, {2, 1, 0}, {1, -1, 0}};
    g.normals = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0.8f, 0.6f}, {0, 0, 1}, {1, 0, 0}};
    g.faces = {{0, 1, 2}, {1, 4, 3}, {2, 0, 1}, {4, 3, 1}};
    return g;
}

} // namespace

TEST(MeshDraw, SendsCornersInOrderWithTheFirstCornersNormal) {
    if (!canopy_test::glWindow())
        return;
    canopy_test::resetGlState();
    lightFromViewer();
    MeshGroup g = sampleGroup();
    g.faces.push_back({0, 1, 9}); // added after loading: skipped, never read
    const auto polygons = feedback(g);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);

    // 0.8 * (n . z) for normals 0, 1, 2 and 4.
    const float lit[] = {0.8f, 0.64f, 0.48f, 0.0f};
    ASSERT_EQ(polygons.size(), 4u);
    for (size_t p = 0; p < polygons.size(); ++p) {
        SCOPED_TRACE("face " + std::to_string(p));
        const MeshFace& f = g.faces[p];
        ASSERT_EQ(polygons[p].size(), 3u);
        const int corners[3] = {f.i0, f.i1, f.i2};
        for (int k = 0; k < 3; ++k) {
            const FedVertex& v = polygons[p][k];
            const Vector3& expected = g.vertices[corners[k]];
            EXPECT_NEAR(v.x, (expected.x + 4.0f) / 8.0f * 800.0f, 0.01f);
            EXPECT_NEAR(v.y, (expected.y + 3.0f) / 6.0f * 600.0f, 0.01f);
            EXPECT_NEAR(v.r, lit[p], 0.01f);
            EXPECT_NEAR(v.g, lit[p], 0.01f);
            EXPECT_NEAR(v.b, lit[p], 0.01f);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MeshDraw, UnlitTrianglesTakeTheGroupColourAndStateIsLeftAlone) {
    if (!canopy_test::glWindow())
        return;
    canopy_test::resetGlState();
    MeshGroup g = sampleGroup();
    g.color[0] = 0.25f;
    g.color[1] = 0.5f;
    g.color[2] = 1.0f;
    g.color[3] = 0.75f;
    const auto polygons = feedback(g);
    ASSERT_EQ(polygons.size(), 4u);
    for (const auto& poly : polygons)
        for (const FedVertex& v : poly) {
            EXPECT_NEAR(v.r, 0.25f, 0.01f);
            EXPECT_NEAR(v.g, 0.5f, 0.01f);
            EXPECT_NEAR(v.b, 1.0f, 0.01f);
            EXPECT_NEAR(v.a, 0.75f, 0.01f);
        }

    g.draw();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    const canopy_test::Rgba inside =
        canopy_test::pixelAt(canopy_test::viewToPixelX(-1.0f), canopy_test::viewToPixelY(-0.5f));
    EXPECT_NEAR(inside.r, 64, 2);
    EXPECT_NEAR(inside.g, 128, 2);
    EXPECT_NEAR(inside.b, 255, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MeshDraw, EachTriangleIsLitEvenlyByItsFirstCornersNormal) {
    if (!canopy_test::glWindow())
        return;
    canopy_test::resetGlState();
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    lightFromViewer();
    // Left triangle: first corner faces the light, the others are edge-on. Right
    // triangle: the opposite. Per-vertex normals would shade both as gradients.
    MeshGroup g;
    g.vertices = {{-3.5f, -2.5f, 0}, {-0.5f, -2.5f, 0}, {-2, 2.5f, 0},
                  {3.5f, -2.5f, 0},  {2, 2.5f, 0},      {0.5f, -2.5f, 0}};
    g.normals = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    g.faces = {{0, 1, 2}, {3, 4, 5}};
    g.draw();
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);

    const auto at = [](float x, float y) {
        return canopy_test::pixelAt(canopy_test::viewToPixelX(x), canopy_test::viewToPixelY(y));
    };
    // Near each corner of the left triangle: 0.8 * 255.
    for (const auto& [x, y] : {std::pair{-3.2f, -2.3f}, std::pair{-0.8f, -2.3f},
                               std::pair{-2.0f, 2.0f}, std::pair{-2.0f, -1.0f}}) {
        const canopy_test::Rgba p = at(x, y);
        EXPECT_NEAR(p.r, 204, 2) << x << ", " << y;
        EXPECT_NEAR(p.g, 204, 2) << x << ", " << y;
    }
    // Near each corner of the right triangle, including those whose own normals face
    // the light: unlit, black on the grey background.
    for (const auto& [x, y] : {std::pair{3.2f, -2.3f}, std::pair{0.8f, -2.3f},
                               std::pair{2.0f, 2.0f}, std::pair{2.0f, -1.0f}}) {
        const canopy_test::Rgba p = at(x, y);
        EXPECT_LE(p.r, 2) << x << ", " << y;
        EXPECT_LE(p.g, 2) << x << ", " << y;
    }
    // Outside both triangles: the clear colour.
    EXPECT_NEAR(at(0.0f, 2.5f).r, 128, 2);
}

TEST(MeshDraw, AGroupWithoutFacesMakesNoGlCall) {
    if (!canopy_test::glWindow())
        return;
    canopy_test::resetGlState();
    MeshGroup empty;
    empty.vertices = {{0, 0, 0}};
    empty.color[0] = 0.0f; // unlike the white current colour: its glColor would show
    empty.draw();
    GLfloat color[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[0], 1.0f);

    MeshGroup drawn = sampleGroup(); // the same colour on a group with faces does show
    drawn.color[0] = 0.0f;
    drawn.draw();
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[0], 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
