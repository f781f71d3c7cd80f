// The keyframe curves, in the text format: the key count, then per key the
// incoming handle (time, value), the key (time, value) and the outgoing handle.
// Handles only give the tangent's slope. The circles' curves are written in
// seconds and in frames, so the loader's shift and rescale to 0..1 really run.
#include "generators.h"

#include "facts/data_files.h"

#include <cstdio>
#include <string>
#include <vector>

namespace canopy::datagen {

namespace {

struct Key {
    double time;
    double value;
    double slope; // value per time unit
};

// Each handle a third of the way to the neighbouring key, along the slope.
std::string curveText(const std::vector<Key>& keys) {
    std::string text = std::to_string(keys.size()) + "\n";
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        const double before = i > 0 ? (k.time - keys[i - 1].time) / 3.0 : 0.1;
        const double after = i + 1 < keys.size() ? (keys[i + 1].time - k.time) / 3.0 : 0.1;
        char line[256];
        std::snprintf(line, sizeof line, "%g %g %g %g %g %g\n", k.time - before,
                      k.value - k.slope * before, k.time, k.value, k.time + after,
                      k.value + k.slope * after);
        text += line;
    }
    return text;
}

} // namespace

bool writeCurves(Output& out) {
    // The ambient glide: eases in, moves briskly through the middle, settles
    // softly on its target. Already on 0..1.
    const std::vector<Key> ambient = {{0.0, 0.0, 0.0}, {0.45, 0.6, 1.7}, {1.0, 1.0, 0.0}};
    // The discs' opacity over their 1.4 s, in seconds: a quick fade in, a
    // slow sag, a soft fade out.
    const std::vector<Key> blend = {
        {0.0, 0.0, 0.0}, {0.3, 1.0, 0.0}, {0.85, 0.8, -0.8}, {1.4, 0.0, 0.0}};
    // The discs' sideways drift, in frames at 60 per second counted from frame
    // 12: a push that slows down.
    const std::vector<Key> move = {{12.0, 0.0, 1.4 / 84.0}, {96.0, 0.8, 0.25 / 84.0}};
    return out.writeBytes(canopy::files::kAmbientMove, curveText(ambient)) &&
           out.writeBytes(canopy::files::kCircleBlend, curveText(blend)) &&
           out.writeBytes(canopy::files::kCircleMove, curveText(move));
}

} // namespace canopy::datagen
