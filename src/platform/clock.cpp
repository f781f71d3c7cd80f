// The clock switch: the window library's clock or a time set by a test, and the
// pause that holds every reading still.
#include "platform/clock.h"

#include <GLFW/glfw3.h>

#include <utility>

namespace canopy {
namespace {
ClockSource source;         // empty: the window library's clock
double manualSeconds = 0.0; // seconds of underlying time, for setManualClock
bool paused = false;
double pausedAt = 0.0;    // underlying seconds at the pause
double heldSeconds = 0.0; // seconds spent paused, left out of every reading
} // namespace

double readWallClock() {
    return source ? source() : glfwGetTime();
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

void useWindowClock() {
    useClockSource(nullptr);
}

bool clockPaused() {
    return paused;
}

} // namespace canopy
