// Reads a window's title back from the X server; Xlib stays out of the tests.
#include "support/x11_title.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include <string>

namespace canopy_test {

std::string readWindowTitle(GLFWwindow* window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(glfwGetX11Display(), glfwGetX11Window(window), &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}
} // namespace canopy_test
