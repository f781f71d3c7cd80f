// The window title and icon as the X server holds them (GLFW 3.3 cannot read
// them back).
// Kept in its own source because Xlib's macros clash with gtest's names.
#pragma once

#include <string>

struct GLFWwindow;

namespace canopy_test {
std::string readWindowTitle(GLFWwindow* window);

// The size of the window's icon (_NET_WM_ICON's first picture), 0 x 0 for none,
// and the RGBA of its middle texel.
struct WindowIcon {
    int width = 0, height = 0;
    unsigned char middle[4] = {};
};
WindowIcon readWindowIcon(GLFWwindow* window);
} // namespace canopy_test
