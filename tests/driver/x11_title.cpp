// Reads a window's title back from the X server (GLFW 3.3 cannot). Kept apart
// from the tests because Xlib's macros clash with gtest's names.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include <string>

std::string readWindowTitle(GLFWwindow* window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(glfwGetX11Display(), glfwGetX11Window(window), &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}
