// What the project keeps for the score beside the design's own globals: the
// inputs the score was started with, the options, whether and with which seed its
// resources are loaded, and the music module's choices. One struct, one reset.
#pragma once

#include "facts/data_files.h"
#include "platform/clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace canopy {

class SpectrumSource;

// Everything the score takes from outside, handed over once when it starts
// (startScore). An empty member means the presentation's own.
struct ScoreInputs {
    // Where the frame's bands come from (spectrum_source.h); read once per frame
    // of the main sequence. Default: the music as it is heard.
    std::shared_ptr<SpectrumSource> spectrum;
    // Starts the soundtrack named by the argument; true when it plays. Called by
    // loadDemo as its last step. Default: startMusic.
    std::function<bool(const char* fileName)> startMusic;
    // The underlying time, seconds. Default: the monotonic clock (platform/clock.h).
    ClockSource clock;
    // Told as each step of loadDemo begins ("first texture", "textures", "warm-up",
    // "music") and when it is done ("loaded"), so a benchmark can time them.
    // Default: nothing.
    std::function<void(const char* step)> loadStep;
};

// How the score is started: at which demo time, with which seed, under which guard.
struct ScoreStart {
    double time = 0.0;      // demo seconds the next frame shows (--start, a seek)
    std::uint32_t seed = 0; // the generator's seed (--seed, or the clock's)
    bool safe = false;      // the photosensitivity guard (--safe)
    ScoreInputs inputs;
};

// How the trigger bands are read (music.h: setMusicLevels).
enum class LevelsMode {
    Fixed,   // the design's levels on the magnitudes as the analyser gives them
    Adaptive // each band against the music itself (audio/adaptive_levels.h)
};

// The music module's choices (music.h); the design's own module state
// (soundReady, musicStream, musicChannel, fftUnit) stays in music.cpp.
struct MusicChoice {
    double startOffset = 0.0;         // seconds of music skipped by the next startMusic
    std::string file = files::kMusic; // what loadDemo plays: the soundtrack, or --music
    std::string playing;              // what startMusic was given, for restarts
    bool paused = false;              // held by a pause
    bool muted = false;               // silenced; the analyser goes on
    // Played away from real time: the stream is held silent and the spectrum read
    // from `mix` at the demo time instead.
    bool offSpeed = false;
    // The music's mono mix at 44100 Hz, the whole file `playing`, decoded once for
    // the speed and the adaptive levels; mixDecoded also when it failed (empty).
    std::vector<float> mix;
    bool mixDecoded = false;
    LevelsMode levels = LevelsMode::Fixed;
    double sensitivity = 1.0; // of the adaptive levels, kMinSensitivity..kMaxSensitivity
};

struct ScoreState {
    ScoreStart start;           // as startScore was last given it
    bool loaded = false;        // loadDemo ran and releaseDemo has not
    std::uint32_t loadSeed = 0; // the seed the resources were loaded after
    // The generator as loadDemo left it for the first effects, so a restart draws
    // what a fresh start with the same seed would.
    std::uint32_t openingRandomState = 1;
    MusicChoice music;
    // The demo time holds at awaitingAt until the music is heard (followHeardMusic).
    bool awaitingMusic = false;
    double awaitingAt = 0.0;    // demo seconds the music (re)starts from
    double awaitingSince = 0.0; // clock seconds when the wait began
};

extern ScoreState scoreState;

} // namespace canopy
