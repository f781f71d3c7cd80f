// Pause, seek, loop, frame steps, speed and mute of the running presentation.
// All act on the one clock (platform/clock.h) and the shell's demoStartTime, so
// the effects, the music and the title keep agreeing. Needs the shell, the score
// and the music.
#pragma once

namespace canopy {

// Holds the clock and the music where they are, or lets both go on from there.
// While paused the shell shows a still of the frame drawn at the pause.
void pauseDemo(bool paused);
bool demoPaused();

// Restarts the score at demo time `seconds`, as --start would: every effect
// reset and the opening ones started again, the music from that sample, the
// background black again. Below 0 means 0. Past the end of the score it ends the
// presentation as the score's end does: the frame being drawn is the last.
void seekDemo(double seconds);

// --loop: plays `from`..`to` (demo seconds) over and over; each pass restarts
// at `from` as a seek does. The music follows the seeks.
void setDemoLoop(double from, double to);

// Called by drawFrame before it reads the demo time: seeks back to the loop's
// start once the demo time has passed its end.
void turnLoopAtEnd();

// --until: the presentation ends once the demo time has passed `seconds`, as at
// the score's end (endAtUntil, called by drawFrame, makes that frame the last).
void setDemoUntil(double seconds);
void endAtUntil();

inline constexpr double kFrameStep = 1.0 / 60; // demo seconds of one frame step

// One frame step, pausing first when running. Forward: the running score's next
// frame, 1/60 s on; back: a seek to 1/60 s before, drawn as --start draws it.
void stepDemoForward();
void stepDemoBack();

inline constexpr double kSlowestSpeed = 0.25, kFastestSpeed = 2.0;

// The demo clock (and with it the picture and the spectrum) at `speed` times real
// time, clamped to kSlowestSpeed..kFastestSpeed. Away from 1 the sound is held
// silent (music.h says why).
void setDemoSpeed(double speed);
double demoSpeed();

// Silences the sound or lets it be heard; the spectrum reads the music all the same.
void muteDemo(bool muted);
bool demoMuted();

} // namespace canopy
