// The clock switch: the monotonic clock or a time set by a test, and the pause
// that holds every reading still.
#include "platform/clock.h"

#include <chrono>

#include <utility>

namespace canopy {
namespace {
ClockSource source;         // empty: the monotonic clock
double manualSeconds = 0.0; // seconds of underlying time, for setManualClock
bool paused = false;
double pausedAt = 0.0;    // underlying seconds at the pause
double heldSeconds = 0.0; // seconds spent paused, left out of every reading

// std::chrono::steady_clock is CLOCK_MONOTONIC on Linux, the source GLFW's timer
// reads, so readings keep its resolution without the clock needing a window library.
// It counts from the program's start, as the window library's counted from its
// own: the generator seeded from the clock at start-up then differs from run to run.
using SteadyClock = std::chrono::steady_clock;
const SteadyClock::time_point programStart = SteadyClock::now();

double monotonicSeconds() {
    return std::chrono::duration<double>(SteadyClock::now() - programStart).count();
}
} // namespace

double readWallClock() {
    return source ? source() : monotonicSeconds();
}

double readClock() {
    return (paused ? pausedAt : readWallClock()) - heldSeconds;
}

void setManualClock(double seconds) {
    manualSeconds = seconds;
    source = manualClock;
}

double manualClock() {
    return manualSeconds;
}

void useClockSource(ClockSource reading) {
    source = std::move(reading);
    paused = false;
    pausedAt = 0.0;
    heldSeconds = 0.0;
}

void pauseClock() {
    if (paused)
        return;
    pausedAt = readWallClock();
    paused = true;
}

void resumeClock() {
    if (!paused)
        return;
    heldSeconds += readWallClock() - pausedAt;
    paused = false;
}

void useSteadyClock() {
    useClockSource(nullptr);
}

bool clockPaused() {
    return paused;
}

} // namespace canopy
