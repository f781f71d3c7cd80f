// The score: what is loaded at start-up and what is drawn in each frame.
#pragma once

// Loads every resource, starts the effects that run from the first frame, and
// last starts the music.
void loadDemo();

// Draws one frame at demo time t (seconds) with frame step dt (seconds); may
// set the shell's `running` to false.
void runSchedule(float t, float dt);
