// The credits model (kCreditsModel): a small seed-pod creature about one unit
// across, in three groups: a ribbed, twisted pod ("body"), a crown of five
// sepals on a short stalk ("crown") and six curling tendrils ("tendrils").
// Every group is closed, wound counter-clockwise seen from outside, with one
// smooth normal per vertex (the reader shades each triangle by its first
// corner's normal).
#include "generators.h"

#include "facts/data_files.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace canopy::datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 normalise(V3 a) {
    const double l = std::sqrt(dot(a, a));
    return l > 1e-12 ? a * (1.0 / l) : V3{0, 1, 0};
}

struct Group {
    std::string name;
    std::vector<V3> vertices;
    std::vector<V3> normals;
    std::vector<int> indices; // three per triangle
};

// Adds a closed surface made of rings of `around` vertices between two pole
// vertices: rings[k][i] is vertex i of ring k. Winding is fixed per group later.
void addRings(Group& g, V3 startPole, const std::vector<std::vector<V3>>& rings, V3 endPole) {
    const int base = static_cast<int>(g.vertices.size());
    const int around = static_cast<int>(rings.front().size());
    const int count = static_cast<int>(rings.size());
    g.vertices.push_back(startPole);
    for (const auto& ring : rings)
        g.vertices.insert(g.vertices.end(), ring.begin(), ring.end());
    g.vertices.push_back(endPole);
    const int first = base + 1;
    const int last = first + count * around;
    auto at = [&](int k, int i) { return first + k * around + (i % around); };
    for (int i = 0; i < around; ++i) {
        g.indices.insert(g.indices.end(), {base, at(0, i + 1), at(0, i)});
        for (int k = 0; k + 1 < count; ++k) {
            g.indices.insert(g.indices.end(), {at(k, i), at(k, i + 1), at(k + 1, i + 1)});
            g.indices.insert(g.indices.end(), {at(k, i), at(k + 1, i + 1), at(k + 1, i)});
        }
        g.indices.insert(g.indices.end(), {at(count - 1, i), at(count - 1, i + 1), last});
    }
}

// A tube along a centre line, with an elliptical section (half-widths along
// the frame's two axes), closed by a pole at each end.
void addTube(Group& g, const std::vector<V3>& line, const std::vector<double>& width,
             const std::vector<double>& thickness, V3 up, int around) {
    const int n = static_cast<int>(line.size());
    std::vector<std::vector<V3>> rings;
    V3 previousSide{};
    for (int k = 0; k < n; ++k) {
        const V3 tangent = normalise(line[std::min(k + 1, n - 1)] - line[std::max(k - 1, 0)]);
        // Parallel transport keeps the section from twisting along the line.
        V3 side = k == 0 ? cross(tangent, up) : previousSide - tangent * dot(previousSide, tangent);
        side = normalise(side);
        previousSide = side;
        const V3 normal = cross(side, tangent);
        std::vector<V3> ring;
        for (int i = 0; i < around; ++i) {
            const double a = 2.0 * kPi * i / around;
            ring.push_back(line[k] + side * (std::cos(a) * width[k]) +
                           normal * (std::sin(a) * thickness[k]));
        }
        rings.push_back(ring);
    }
    const V3 t0 = normalise(line[1] - line[0]);
    const V3 t1 = normalise(line[n - 1] - line[n - 2]);
    addRings(g, line[0] - t0 * (0.4 * std::min(width[0], thickness[0])), rings,
             line[n - 1] + t1 * (0.6 * std::min(width[n - 1], thickness[n - 1])));
}

// Makes the winding face outwards (positive enclosed volume) and gives each
// vertex the area-weighted mean of its triangles' normals.
void finish(Group& g) {
    double volume = 0.0;
    for (size_t t = 0; t < g.indices.size(); t += 3) {
        const V3 a = g.vertices[g.indices[t]], b = g.vertices[g.indices[t + 1]],
                 c = g.vertices[g.indices[t + 2]];
        volume += dot(a, cross(b, c));
    }
    if (volume < 0.0)
        for (size_t t = 0; t < g.indices.size(); t += 3)
            std::swap(g.indices[t + 1], g.indices[t + 2]);
    g.normals.assign(g.vertices.size(), V3{});
    for (size_t t = 0; t < g.indices.size(); t += 3) {
        const int i0 = g.indices[t], i1 = g.indices[t + 1], i2 = g.indices[t + 2];
        const V3 n = cross(g.vertices[i1] - g.vertices[i0], g.vertices[i2] - g.vertices[i0]);
        for (int i : {i0, i1, i2})
            g.normals[i] = g.normals[i] + n;
    }
    for (V3& n : g.normals)
        n = normalise(n);
}

constexpr double kPodHalfLength = 0.3;

// The pod: an egg, wider below, with seven ribs that twist around it.
Group pod() {
    Group g{"body", {}, {}, {}};
    const int rings = 22, around = 36;
    std::vector<std::vector<V3>> all;
    for (int k = 1; k <= rings; ++k) {
        const double v = kPi * k / (rings + 1);
        const double y = -kPodHalfLength * std::cos(v);
        const double s = std::sin(v);
        std::vector<V3> ring;
        for (int i = 0; i < around; ++i) {
            const double u = 2.0 * kPi * i / around;
            const double rib = 1.0 + 0.09 * std::cos(7.0 * (u + 1.6 * y)) * s * s;
            const double r = 0.2 * s * (1.0 + 0.14 * std::cos(v)) * rib;
            ring.push_back({r * std::cos(u), y, -r * std::sin(u)});
        }
        all.push_back(ring);
    }
    addRings(g, {0, -kPodHalfLength, 0}, all, {0, kPodHalfLength, 0});
    finish(g);
    return g;
}

// The crown: a short stalk and five sepals curling out and down from the top.
Group crown() {
    Group g{"crown", {}, {}, {}};
    const double top = kPodHalfLength - 0.02;
    {
        std::vector<V3> line;
        std::vector<double> r;
        for (int k = 0; k <= 5; ++k) {
            const double s = k / 5.0;
            line.push_back({0.02 * std::sin(s * 2.0), top + 0.13 * s, 0.0});
            r.push_back(0.028 * (1.0 - 0.35 * s));
        }
        addTube(g, line, r, r, {1, 0, 0}, 8);
    }
    for (int leaf = 0; leaf < 5; ++leaf) {
        const double a = 2.0 * kPi * leaf / 5.0 + 0.3;
        const V3 out{std::cos(a), 0.0, -std::sin(a)};
        std::vector<V3> line;
        std::vector<double> width, thickness;
        const int n = 12;
        for (int k = 0; k < n; ++k) {
            const double s = static_cast<double>(k) / (n - 1);
            // Up and out first, then curling down over the pod.
            const double reach = 0.3 * std::sin(s * kPi * 0.55);
            const double rise = 0.1 * std::sin(s * kPi) - 0.12 * s * s;
            line.push_back(out * (0.03 + reach) + V3{0.0, top + rise, 0.0});
            const double swell = std::pow(std::sin(std::max(s, 0.04) * kPi), 0.7);
            width.push_back(0.012 + 0.06 * swell);
            thickness.push_back(0.006 + 0.012 * swell);
        }
        addTube(g, line, width, thickness, {0, 1, 0}, 10);
    }
    finish(g);
    return g;
}

// The tendrils: six feelers from the lower half, reaching down and curling.
Group tendrils() {
    Group g{"tendrils", {}, {}, {}};
    for (int t = 0; t < 6; ++t) {
        const double a = 2.0 * kPi * t / 6.0 + 0.5;
        const V3 out{std::cos(a), 0.0, -std::sin(a)};
        const V3 side{std::sin(a), 0.0, std::cos(a)};
        const double length = 0.5 + 0.06 * ((t * 7) % 3);
        std::vector<V3> line;
        std::vector<double> r;
        const int n = 18;
        V3 p = out * 0.1 + V3{0.0, -kPodHalfLength * 0.78, 0.0};
        // Heading in the plane of `out` and down: starts down and outwards,
        // then turns ever faster, so the tip rolls up into a spiral.
        double heading = -1.0;
        for (int k = 0; k < n; ++k) {
            const double s = static_cast<double>(k) / (n - 1);
            line.push_back(p + side * (0.03 * std::sin(s * kPi)));
            r.push_back(0.024 * (1.0 - 0.75 * s));
            heading += 0.05 + 0.9 * s * s;
            p = p + (out * std::cos(heading) + V3{0.0, std::sin(heading), 0.0}) *
                        (length / (n - 1) * (1.0 - 0.45 * s));
        }
        addTube(g, line, r, r, {0, 1, 0}, 6);
    }
    finish(g);
    return g;
}

// Built at a convenient size; written about one unit across.
constexpr double kScale = 1.2;

void appendGroup(std::string& text, const Group& g) {
    char line[128];
    text += "g " + g.name + "\n";
    for (const V3& v : g.vertices) {
        std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", v.x * kScale, v.y * kScale,
                      v.z * kScale);
        text += line;
    }
    for (const V3& n : g.normals) {
        std::snprintf(line, sizeof line, "vn %.5f %.5f %.5f\n", n.x, n.y, n.z);
        text += line;
    }
    for (size_t t = 0; t < g.indices.size(); t += 3) {
        std::snprintf(line, sizeof line, "f %d %d %d\n", g.indices[t], g.indices[t + 1],
                      g.indices[t + 2]);
        text += line;
    }
}

} // namespace

bool writeModel(Output& out) {
    std::string text = "# a seed-pod creature: body, crown, tendrils\n";
    for (const Group& g : {pod(), crown(), tendrils()})
        appendGroup(text, g);
    return out.writeBytes(canopy::files::kCreditsModel, text);
}

} // namespace canopy::datagen
