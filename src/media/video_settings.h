// What a recording is asked for: the frames' sizes and rate, x264's quality and
// preset, the sound's rate and channels, and whether files may be replaced.
// Read by RecordingWriter and its sinks. Needs nothing but the facts.
#pragma once

#include "facts/picture.h"

#include <string>

namespace canopy {

// x264's presets, fastest (and largest file) first. The renderer is in software
// and keeps most of two cores busy: the fastest, the default, leaves it room.
inline constexpr const char* kH264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                               "fast",      "medium",    "slow",     "slower",
                                               "veryslow",  "placebo"};
// True for one of kH264Presets, spelt exactly.
bool h264PresetKnown(const std::string& name);

struct VideoSettings {
    int sourceWidth = picture::kWidth;   // pixels across each RGBA frame handed in
    int sourceHeight = picture::kHeight; // pixels down
    int width = picture::kWidth;         // pixels across the written picture (even for movies)
    int height = picture::kHeight;       // pixels down (even for movies)
    int fps = 60;                        // frames per second
    int crf = 18;                        // libx264 constant rate factor, 0..51
    // One of kH264Presets; the fastest unless told.
    std::string preset = kH264Presets[0];
    bool overwrite = false; // replace existing files at the final names
    int audioRate = 0;      // Hz of the sound handed to setAudio; 0 for no sound stream
    int audioChannels = 0;  // 1 or 2
    // Frames the sound spans, when more than the frames written: the first piece
    // of a film carries the whole film's sound (0: as far as the frames).
    long soundFrames = 0;
    // The movie's comment tag, written only when not empty (a piece's settings).
    std::string comment;
};

// The comment of a film drawn at its own size (not 800 x 600). A film without it
// was drawn at 800 x 600 and scaled to its size (or is 800 x 600, the same either
// way): a film made with --scale-up is byte for byte what it was before films were
// drawn at their own size.
inline constexpr const char* kNativePictureNote = "canopy picture: native";

} // namespace canopy
