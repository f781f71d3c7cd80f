// Pause, seek, loop, steps, speed and mute: the clock's pause and rate, the
// score's restart, the music's restart and the demo time, kept in step. Needs a
// current GL context for seeks.
#include "driver/live/transport.h"

#include "facts/cues.h"

#include "driver/live/live_state.h"
#include "driver/live/still_frame.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/score.h"
#include "platform/clock.h"

#include <algorithm>

namespace canopy {

namespace {

canopy::TransportState& transport = canopy::live.transport;

} // namespace

void pauseDemo(bool paused) {
    if (paused == canopy::clockPaused())
        return;
    if (paused) {
        canopy::pauseClock();
    } else {
        canopy::resumeClock();
        dropStillFrame();
    }
    pauseMusic(paused);
}

bool demoPaused() {
    return canopy::clockPaused();
}

void seekDemo(double seconds) {
    if (seconds > canopy::score::kEndAfter) {
        running = false;
        return;
    }
    canopy::restartScore(seconds);
    // A paused seek shows its first frame, drawn once at the new time.
    dropStillFrame();
}

void setDemoLoop(double from, double to) {
    transport.looping = true;
    transport.loopFrom = from;
    transport.loopTo = to;
}

void turnLoopAtEnd() {
    // Bounds are exclusive, as the score's are: the loop turns on the first frame past its end.
    if (transport.looping && demoTime() > transport.loopTo)
        seekDemo(transport.loopFrom);
}

void setDemoUntil(double seconds) {
    transport.until = seconds;
}

void endAtUntil() {
    if (demoTime() > transport.until)
        running = false;
}

void stepDemoForward() {
    pauseDemo(true);
    canopy::stepClock(kFrameStep);
    // The still goes: the paused frame loop draws the score once at the new time.
    dropStillFrame();
}

void stepDemoBack() {
    pauseDemo(true);
    seekDemo(demoTime() - kFrameStep);
    // The restarted score's first frame steps one frame, as a --start or a
    // recording's first frame does, though the paused clock has not moved.
    lastFrameTime = static_cast<float>(canopy::readClock() - kFrameStep);
}

void setDemoSpeed(double speed) {
    speed = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
    if (speed == transport.speed)
        return;
    transport.speed = speed;
    canopy::setClockRate(speed);
    const double now = demoTime();
    canopy::setMusicSpeed(speed, now);
    // Back at real speed the music starts again from the playhead: the demo
    // time waits for it to be heard, as after a seek.
    if (speed == 1.0)
        canopy::awaitHeardMusic(now);
}

double demoSpeed() {
    return transport.speed;
}

void muteDemo(bool muted) {
    transport.muted = muted;
    canopy::muteMusic(muted);
}

bool demoMuted() {
    return transport.muted;
}

} // namespace canopy
