// The window title as the X server holds it (GLFW 3.3 cannot read it back).
// Kept in its own source because Xlib's macros clash with gtest's names.
#pragma once

#include <string>

struct GLFWwindow;

namespace canopy_test {
std::string readWindowTitle(GLFWwindow* window);
}
