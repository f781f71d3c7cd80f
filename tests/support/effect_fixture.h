// Small data sets and drawing helpers for the effect and score tests: PNGs,
// curves and a model written into a temporary data/ folder, the working
// directory switched to it, and pixel reads in view coordinates.
// Header only, so the driver tests can share it.
#pragma once

#include "assets/timeline.h"
#include "platform/random.h"
#include "support/gl_context.h"
#include "support/png_io.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace canopy_test {

// RGBA image, every texel white; alpha 255, or 0 in the rows below the top half
// when `topHalfOnly` (so an upside-down picture shows at once).
inline std::vector<std::uint8_t> whiteImage(int size, bool topHalfOnly) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(size) * size * 4, 255);
    if (topHalfOnly)
        for (int y = size / 2; y < size; ++y)
            for (int x = 0; x < size; ++x)
                rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] = 0;
    return rgba;
}

// Curve text running straight from v0 at 0 to v1 at 1 (constant when equal):
// both handles lie on the line, so the cubic is the line itself.
inline std::string lineCurveText(float v0, float v1) {
    float m = v1 - v0;
    std::ostringstream out;
    out << "2\n"
        << -1 << ' ' << v0 - m << ' ' << 0 << ' ' << v0 << ' ' << 1 << ' ' << v0 + m << '\n'
        << 0 << ' ' << v1 - m << ' ' << 1 << ' ' << v1 << ' ' << 2 << ' ' << v1 + m << '\n';
    return out.str();
}

inline TimeLine* lineCurve(float v0, float v1) {
    auto* curve = new TimeLine();
    std::istringstream in(lineCurveText(v0, v1));
    curve->load(in);
    return curve;
}

// A cube of half-side `half` around the origin, its six faces spread over
// `groups` groups (each with its own zero-based vertex list), outward normals,
// counter-clockwise fronts.
inline std::string cubeModelText(float half, int groups) {
    struct Face {
        float n[3];
        float corners[4][3];
    };
    const float h = half;
    const Face faces[6] = {
        {{0, 0, 1}, {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}},
        {{0, 0, -1}, {{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}},
        {{1, 0, 0}, {{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}}},
        {{-1, 0, 0}, {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}},
        {{0, 1, 0}, {{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}},
        {{0, -1, 0}, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}},
    };
    std::ostringstream out;
    int perGroup = (6 + groups - 1) / groups;
    for (int g = 0; g < groups; ++g) {
        out << "g part" << g << '\n';
        int first = g * perGroup;
        int last = std::min(6, first + perGroup);
        int base = 0;
        for (int f = first; f < last; ++f)
            for (const auto& c : faces[f].corners)
                out << "v " << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
        for (int f = first; f < last; ++f)
            for (int k = 0; k < 4; ++k)
                out << "vn " << faces[f].n[0] << ' ' << faces[f].n[1] << ' ' << faces[f].n[2]
                    << '\n';
        for (int f = first; f < last; ++f, base += 4) {
            out << "f " << base << ' ' << base + 1 << ' ' << base + 2 << '\n';
            out << "f " << base << ' ' << base + 2 << ' ' << base + 3 << '\n';
        }
    }
    return out.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// A complete data/ folder for loadDemo under a fresh temporary folder; returns
// the folder that holds data/. Opaque white pictures, except "tr2.png" whose
// lower half is transparent; a linear ambient easing, circles at full alpha
// with no drift; a three-group cube.
inline std::string makeFixtureData(const std::string& name) {
    std::string root = tempDir(name);
    std::string data = root + "/data/";
    std::filesystem::create_directories(data);
    for (const char* file :
         {"tr1.png", "image4.png", "image5.png", "image6.png", "image1.png", "font.png"})
        EXPECT_TRUE(writePng(data + file, 16, 16, 4, whiteImage(16, false))) << file;
    EXPECT_TRUE(writePng(data + "tr2.png", 16, 16, 4, whiteImage(16, true)));
    std::string widths;
    for (int i = 0; i < 256; ++i)
        widths += "16 ";
    writeText(data + "fontMetrics.data", widths);
    writeText(data + "ambientMoveTimeLine.data", lineCurveText(0, 1));
    writeText(data + "circleBlendTimeLine.data", lineCurveText(1, 1));
    writeText(data + "circleMoveTimeLine.data", lineCurveText(0, 0));
    writeText(data + "biot2.data", cubeModelText(0.6f, 3));
    return root;
}

// Runs with the working directory set to `dir`, and restores it.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

// The pixel under the view point (x, y) of the -4..4 x -3..3 view.
inline Rgba viewPixel(float x, float y) {
    return pixelAt(viewToPixelX(x), viewToPixelY(y));
}

// An opaque, untextured rectangle in view coordinates, drawn with blending off.
inline void fillRect(float x0, float y0, float x1, float y1, float r, float g, float b) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(r, g, b, 1);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

inline bool modelViewIsIdentity() {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f))
            return false;
    return true;
}

// The next `count` values of the generator after seeding with `seed`; leaves
// the generator seeded with `seed` again, so the code under test takes the same.
inline std::vector<int> peekRandoms(std::uint32_t seed, int count) {
    canopy::seedRandom(seed);
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(canopy::nextRandom());
    canopy::seedRandom(seed);
    return values;
}

// A random fraction as the effects take it from a value of the generator.
inline float fraction(int value) {
    return static_cast<float>(value) / 32767.0f;
}

} // namespace canopy_test

#define EXPECT_RGB_NEAR(pixel, R, G, B, tol)                                                       \
    do {                                                                                           \
        auto p_ = (pixel);                                                                         \
        EXPECT_NEAR(p_.r, (R), (tol));                                                             \
        EXPECT_NEAR(p_.g, (G), (tol));                                                             \
        EXPECT_NEAR(p_.b, (B), (tol));                                                             \
    } while (0)
