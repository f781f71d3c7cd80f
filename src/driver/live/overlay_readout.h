// What the overlay shows, as plain data: read from the score (its time, the
// layers its schedule draws, the trigger bands), the transport, the music and
// the frames noted by the shell. Needs no GL.
#pragma once

#include "driver/score/score_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace canopy {

inline constexpr float kOverlayFrameWindow = 2.0f; // seconds of frame times kept and drawn

// The full key list in place of the readout's body (`?`).
void showKeyList(bool shown);
bool keyListShown();

// A line of news under the readout (the last reload), "" for none.
void setOverlayStatus(const std::string& line);

// Notes that a frame began at `seconds` of wall-clock time (canopy::readUnpausedClock:
// pauses included); the overlay keeps the last 2 s of them.
void noteFrameTime(double seconds);

struct OverlayBand {
    int band;        // spectrum band
    float frequency; // its centre, Hz
    float level;     // its threshold, magnitude
    float value;     // its magnitude this frame (0 without a spectrum)
    bool lit;        // value > level: it fired this frame
};

struct OverlayReadout {
    std::string time;                 // demo time, "mm:ss.cc"
    std::string total;                // the score's length, "mm:ss"
    const char* section;              // "main sequence", "fade" or "credits"
    bool paused;                      // the demo clock stands still
    std::string nextMark;             // "fade in 12.3 s", "loop back in 2.0 s"; "" after the end
    std::string loop;                 // "loop 01:00.00-01:20.00", "" without --loop
    double speed;                     // playback speed, 1 is real time
    bool muted;                       // the sound is silenced
    std::uint32_t seed;               // the run's seed
    std::string sound;                // where the sound goes: "pulse, latency 42 ms", "silent"
    std::string levels;               // "levels fixed", "levels adaptive \xD71.0" (Latin-1)
    float framesPerSecond;            // over the last 2 s, 0 before two frames
    std::vector<float> frameMs;       // frame times of the last 2 s, oldest first (ms)
    std::vector<float> frameAge;      // seconds before the newest frame, the same order
    OverlayBand bands[3];             // the trigger bands in score order
    std::vector<std::string> effects; // the effects drawn, by name, back to front
    std::string status;               // a line of news, "" for none
    bool keyList;                     // the full key list instead of the body
};

// "levels fixed", or "levels adaptive \xD71.0" with the sign of times in the
// font's Latin-1 code: how the trigger bands are read.
std::string levelsText(LevelsMode mode, double sensitivity);

// What the overlay shows at demo time t, from the score's state and the noted
// frames; the effects are the schedule's drawnLayers(t), by the README's names.
OverlayReadout readOverlay(float t);

// "mm:ss.cc" for t seconds (negative reads as 0).
std::string formatDemoTime(float t);

// The score's section at demo time t, with the score's exclusive bounds.
const char* sectionAt(float t);

// The next mark of the score after demo time t ("discs in 4.6 s", "fade in
// 12.3 s", "credits in 5.0 s", "end in 10.0 s"), "" past the end.
std::string nextMarkAt(float t);

// "2.9 kHz" or "861 Hz": the centre of spectrum band `band`.
std::string bandFrequencyText(int band);

} // namespace canopy
