// The score's cues: when each section begins and which spectrum bands fire the
// accents at which levels. The presentation, the data generator, the inspector
// and the benchmarks all read them here; header only, needs nothing.
#pragma once

namespace canopy::score {

// Demo times, seconds on the demo clock. Every bound is exclusive: a section
// begins on the first frame strictly after its time.
inline constexpr float kCirclesFrom = 4.6f;   // the discs are drawn from here
inline constexpr float kFadeFrom = 163.0f;    // the fade to white begins
inline constexpr float kCreditsFrom = 168.0f; // the main sequence ends, the credits begin
inline constexpr float kEndAfter = 178.0f;    // the presentation ends

// One accent rule: the score fires when `band` is strictly above `level`.
struct TriggerBand {
    int band;    // index into the spectrum's bands
    float level; // magnitude, 0..1
    const char* role;
};

// Band 67: the accent (discs, shadows, flash, ambient morph).
inline constexpr TriggerBand kAccent{67, 0.1f, "accent"};
// Band 72: the second disc.
inline constexpr TriggerBand kSecondAccent{72, 0.08f, "second disc"};
// Band 162: drives the grain and, over its level, a coin toss for another flash.
inline constexpr TriggerBand kHigh{162, 0.22f, "grain and coin flash"};
inline constexpr TriggerBand kTriggerBands[3] = {kAccent, kSecondAccent, kHigh};

// The grain's opacity is this many times band 162's magnitude.
inline constexpr float kGrainGain = 8.0f;

} // namespace canopy::score
