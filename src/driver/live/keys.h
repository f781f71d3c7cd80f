// The keys while watching. A GLFW key callback records every press as it
// arrives, so a tap that begins and ends between two frames is still seen; the
// frame loop then acts on each press once, whatever the frame rate.
//
//   Escape        end (after one more frame, as closing the window does)
//   Space         pause / resume
//   Left, Right   seek 5 s back / forward
//   Page Up/Down  seek 30 s back / forward
//   Home          back to 0
//   F1            the overlay on / off
//   F5            read every data file again
//   F11           full screen / window (Alt+Enter too)
//   F12           save a screenshot of this frame
//
// Needs GLFW and the window; everything runs on the main thread.
#pragma once

struct GLFWwindow;

namespace canopy {

// Makes `window` report its key presses here.
void installKeys(GLFWwindow* window);

// The callback installKeys sets: records presses.
void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);

// True once Escape was pressed, however briefly, since installKeys.
bool escapeWasPressed();

// Acts on the presses recorded since the last call, in order; drawFrame calls it
// before it reads the demo time.
void applyKeys();

// The key help printed under --help.
const char* keyHelp();

} // namespace canopy
