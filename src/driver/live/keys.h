// The keys while watching. A GLFW key callback records every press as it
// arrives, so a tap that begins and ends between two frames is still seen; the
// frame loop then acts on each press once, whatever the frame rate.
//
//   Escape, q     end (after one more frame, as closing the window does)
//   Space         pause / resume
//   . ,           one frame (1/60 s) forward / back, pausing first
//   [ ] Backspace half / double speed (0.25..2), back to real time
//   m             mute / unmute
//   Left, Right   seek 5 s back / forward
//   Page Up/Down  seek 30 s back / forward
//   Home          back to 0
//   F1            the overlay on / off
//   F11, f        full screen / window (Alt+Enter and a double-click too)
//   F12           save a screenshot of this frame
//
// In full screen the mouse cursor is hidden, and shows for a second after the
// mouse moves. Needs GLFW and the window; everything runs on the main thread.
#pragma once

struct GLFWwindow;

namespace canopy {

// Makes `window` report its key presses here.
void installKeys(GLFWwindow* window);

// The callbacks installKeys sets: record presses, double-clicks and mouse moves.
void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
void mouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
void cursorMoveCallback(GLFWwindow* window, double x, double y);

inline constexpr double kDoubleClickSeconds = 0.4; // the longest gap between its clicks
inline constexpr double kCursorSeconds = 1.0;      // the cursor shows this long after a move

// Hides the cursor in full screen unless the mouse moved in the last
// kCursorSeconds (wall clock); drawFrame calls it once a frame.
void updateCursor();

// True once Escape was pressed, however briefly, since installKeys.
bool escapeWasPressed();

// Acts on the presses recorded since the last call, in order; drawFrame calls it
// before it reads the demo time.
void applyKeys();

// The key help printed under --help.
const char* keyHelp();

} // namespace canopy
