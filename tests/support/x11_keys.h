// Key events sent by the X server to one window, as a keyboard would deliver
// them, without touching the focus or any other window (tests run in parallel on
// one Xvfb). Kept in its own source because Xlib's macros clash with gtest's names.
#pragma once

struct GLFWwindow;

namespace canopy_test {

// Queues a press (or release) of the key named as X names it ("Escape", "space",
// "Right", "F12") for `window` and waits until the server has it, so the next
// glfwPollEvents sees it. False when the name is unknown.
bool sendKeyEvent(GLFWwindow* window, const char* keyName, bool press);

} // namespace canopy_test
