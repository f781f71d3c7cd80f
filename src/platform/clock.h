// The presentation's one clock: every "read the clock" goes through readClock().
// In a normal run it is the monotonic clock, in seconds since the program
// started; the score's starter may hand it another source, and tests pin it with
// setManualClock() to drive time exactly.
//
// The clock can stand still: between pauseClock() and resumeClock() every reading
// is the moment of the pause, and afterwards the time spent paused is left out of
// every reading, so whatever ages with the clock (the effects, the demo time, the
// title) goes on exactly where it stopped.
//
// It can also run slower or faster than the underlying time (setClockRate: slow
// motion), and a paused clock can be moved on by hand (stepClock: a frame step).
#pragma once

#include <functional>

namespace canopy {

// Where the underlying time comes from: seconds, never going back.
using ClockSource = std::function<double()>;

// Seconds of the monotonic clock (or of the source in use), less the time spent
// paused; the moment of the pause while paused.
double readClock();

// Pins the underlying time to `seconds` until the next call or useSteadyClock().
void setManualClock(double seconds);
// The time setManualClock last pinned: a ClockSource for a test that starts the
// score and then drives its time with setManualClock.
double manualClock();

// Reads the underlying time from `source` from now on (empty: the monotonic
// clock), running, with no paused time held.
void useClockSource(ClockSource source);

// Returns to the monotonic clock, running, with no paused time held.
void useSteadyClock();

// Stops readClock() where it is; nothing when already paused.
void pauseClock();
// Lets readClock() go on from where it stood; nothing when not paused.
void resumeClock();
bool clockPaused();

// From now on readings advance `rate` seconds per second of underlying time
// (0.25..2 in use; 1 as set up), going on from the present reading.
void setClockRate(double rate);
double clockRate();

// While paused: moves the held reading on by `seconds`, as if the clock had run
// for that long. Nothing when not paused.
void stepClock(double seconds);

// The underlying time, pauses included: for frame rates and frame times, never
// for the picture.
double readUnpausedClock();

} // namespace canopy
