// What must hold after loading any curve or model file, however damaged: shared by the
// fuzz targets (tests/fuzz) and the replay of their inputs in the ordinary suite.
// Header only; needs the assets library, no GL.
#pragma once

#include "assets/mesh.h"
#include "assets/timeline.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace canopy_contract {

// "" when a curve read from `text` keeps its contract, else what broke. The loader's
// lines go to the streams as usual; callers silence them.
inline std::string curveBreach(const std::string& text) {
    std::istringstream in(text);
    TimeLine curve;
    const bool ok = curve.load(in, "fuzz.data");
    const std::size_t keys = curve.keys.size();
    if (curve.segments.size() != (keys == 0 ? 0 : keys - 1))
        return "segments do not match keys";
    if (ok && (keys < 2 || curve.keys.back().time != 1.0f))
        return "a curve loaded without complaint does not end at time 1";

    const float times[] = {-1.0f,
                           -0.0f,
                           0.0f,
                           1e-30f,
                           0.25f,
                           0.5f,
                           0.999f,
                           1.0f,
                           1.5f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    volatile float sink = 0.0f;
    for (float t : times)
        sink = sink + curve.eval(t);
    for (const TimeLineKey& k : curve.keys)
        sink = sink + curve.eval(k.time);
    if (keys == 0 && curve.eval(0.5f) != 0.0f)
        return "an empty curve is not 0";
    if (keys == 1 && curve.eval(0.5f) != curve.keys[0].value)
        return "a one-key curve is not its value";
    if (keys >= 1 &&
        (curve.eval(-1.0f) != curve.keys[0].value || curve.eval(2.0f) != curve.keys.back().value))
        return "the ends are not the end keys' values";
    return "";
}

// "" when split() gives back `line` once its pieces are joined again.
inline std::string splitBreach(const std::string& line) {
    std::string joined;
    const std::vector<std::string> pieces = split(line, " ");
    for (std::size_t i = 0; i < pieces.size(); ++i)
        joined += (i ? " " : "") + pieces[i];
    return joined == line ? "" : "split loses text";
}

// "" when the model loaded from `path` keeps its contract: every kept face drawable,
// and the walk draw() makes reads only the group's own arrays.
inline std::string meshBreach(const char* path) {
    const Mesh mesh(path);
    volatile float sink = 0.0f;
    for (const MeshGroup& g : mesh.groups) {
        for (const MeshFace& f : g.faces)
            if (!g.canDraw(f))
                return "a kept face cannot be drawn";
        g.forEachFace([&](const Vector3& n, const Vector3& a, const Vector3& b, const Vector3& c) {
            sink = sink + n.x + n.y + n.z + a.x + b.y + c.z;
        });
    }
    return "";
}

} // namespace canopy_contract
