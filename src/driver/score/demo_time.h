// Demo time: the shell's clock values as the design names them, and the one
// formula that turns the clock into the demo time of the frame about to be
// drawn. The score sets and ends them; the front ends and the music read them.
#pragma once

extern bool running;        // the frame loop goes on while true
extern float demoStartTime; // clock (s) right after the music started, minus the start time
extern float lastFrameTime; // clock (s) of the previous frame, advanced by dt

namespace canopy {

// Demo seconds of the frame about to be drawn: the clock narrowed to float less
// demoStartTime, in float as the design works it out, so every reader agrees
// with the frame to the last bit.
float demoTime();

} // namespace canopy
