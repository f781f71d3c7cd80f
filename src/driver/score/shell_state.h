// The shell's state as the design names it: whether the frame loop goes on, and
// the clock values the demo time and the frame step count from. The score reads
// and ends `running`; the live shell and the recording read the rest.
#pragma once

extern bool running;        // the frame loop goes on while true
extern float demoStartTime; // clock (s) right after the music started, minus the start time
extern float lastFrameTime; // clock (s) of the previous frame, advanced by dt
extern int frameCount;      // frames since the title was last set
extern float lastTitleTime; // clock (s) at the last title update
