// The presentation's one clock: every "read the clock" goes through readClock().
// In a normal run it is the system's monotonic clock (the one GLFW's timer reads
// too), in seconds since its first reading; tests and offline renderers pin it
// with setManualClock() to drive time exactly. Needs only the standard library.
//
// The clock can stand still: between pauseClock() and resumeClock() every reading
// is the moment of the pause, and afterwards the time spent paused is left out of
// every reading, so whatever ages with the clock (the effects, the demo time, the
// title) goes on exactly where it stopped.
#pragma once

namespace canopy {

// Seconds of the monotonic clock (or the manual time when one is set), less the
// time spent paused; the moment of the pause while paused.
double readClock();

// Pins the underlying time to `seconds` until the next call or useWindowClock().
void setManualClock(double seconds);

// Returns to the monotonic clock, running, with no paused time held.
void useWindowClock();

// Stops readClock() where it is; nothing when already paused.
void pauseClock();
// Lets readClock() go on from where it stood; nothing when not paused.
void resumeClock();
bool clockPaused();

// The underlying time, pauses included: for frame rates and frame times, never
// for the picture.
double readWallClock();

} // namespace canopy
