// The keys while watching. A GLFW key callback records every press as it
// arrives, so a tap that begins and ends between two frames is still seen; the
// frame loop then acts on each press once, whatever the frame rate.
//
// The keys and what they do are listed once, in key_list.h: a press is looked
// up there, and applyKeys does the row's action.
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

// The character callback installKeys sets: records the table's typed keys ('?'),
// which keyboard layouts put on different keys.
void charCallback(GLFWwindow* window, unsigned int codepoint);

// True once Escape was pressed, however briefly, since installKeys.
bool escapeWasPressed();

// Acts on the presses recorded since the last call, in order; drawFrame calls it
// before it reads the demo time.
void applyKeys();

} // namespace canopy
