// The soundtrack: an original piece in B minor at about 104 beats a minute,
// composed and rendered by our own code, and its parts (for the analysis).
#pragma once

#include <string>
#include <vector>

#include "synth.h"

namespace canopy::datagen {

struct MusicPart {
    std::string name;
    double start; // seconds
    double end;   // seconds
    bool busy;    // drums with hats: the grain band should fire now and then
};

struct Music {
    std::vector<float> left; // kMusicRate samples a second, -1..1
    std::vector<float> right;
    std::vector<MusicPart> parts;
    float limiterCut = 1.0f; // the deepest gain the master limiter applied
};

// The whole piece; with `seconds` above 0 only its beginning, for quick checks.
Music renderMusic(double seconds = 0.0);

// Encodes with libmp3lame (stereo, 44.1 kHz, 192 kbit/s) with the LAME tag at
// the front so decoders trim the encoder's delay and padding. False with a
// reason in `error`.
bool encodeMp3(const Music& music, std::string& bytes, std::string& error);

} // namespace canopy::datagen
