// The clock switch: the monotonic clock or a time set by a test, and the pause
// that holds every reading still.
#include "platform/clock.h"

#include <chrono>

namespace canopy {
namespace {
bool manual = false;
double manualSeconds = 0.0; // seconds of underlying time
bool paused = false;
double pausedAt = 0.0;    // underlying seconds at the pause
double heldSeconds = 0.0; // seconds spent paused, left out of every reading

// std::chrono::steady_clock is CLOCK_MONOTONIC on Linux, the source GLFW's timer
// reads, so readings keep its resolution without the clock needing a window library.
double monotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point origin = Clock::now();
    return std::chrono::duration<double>(Clock::now() - origin).count();
}
} // namespace

double readWallClock() {
    return manual ? manualSeconds : monotonicSeconds();
}

double readClock() {
    return (paused ? pausedAt : readWallClock()) - heldSeconds;
}

void setManualClock(double seconds) {
    manual = true;
    manualSeconds = seconds;
}

void useWindowClock() {
    manual = false;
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

bool clockPaused() {
    return paused;
}

} // namespace canopy
