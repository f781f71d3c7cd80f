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
double pausedAt = 0.0; // the reading at the pause
// Running, a reading is baseReading + rate * (underlying - baseUnderlying); at
// rate 1 from the start that is the underlying time exactly.
double baseReading = 0.0;
double baseUnderlying = 0.0;
double rate = 1.0;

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

double readUnpausedClock() {
    return source ? source() : monotonicSeconds();
}

double readClock() {
    if (paused)
        return pausedAt;
    return baseReading + rate * (readUnpausedClock() - baseUnderlying);
}

namespace {
// The present reading becomes the base, so what follows runs on from it.
void rebase() {
    baseReading = readClock();
    baseUnderlying = readUnpausedClock();
}
} // namespace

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
    baseReading = 0.0;
    baseUnderlying = 0.0;
    rate = 1.0;
}

void pauseClock() {
    if (paused)
        return;
    pausedAt = readClock();
    paused = true;
}

void resumeClock() {
    if (!paused)
        return;
    baseReading = pausedAt;
    baseUnderlying = readUnpausedClock();
    paused = false;
}

void setClockRate(double newRate) {
    if (!paused)
        rebase();
    rate = newRate;
}

double clockRate() {
    return rate;
}

void stepClock(double seconds) {
    if (paused)
        pausedAt += seconds;
}

void useSteadyClock() {
    useClockSource(nullptr);
}

bool clockPaused() {
    return paused;
}

} // namespace canopy
