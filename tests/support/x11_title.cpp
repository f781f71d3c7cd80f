// Reads a window's title and icon back from the X server; Xlib stays out of the tests.
#include "support/x11_title.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace canopy_test {

std::string readWindowTitle(GLFWwindow* window) {
    char* name = nullptr;
    std::string title;
    // XFetchName returns zero when the window has no WM_NAME, so the title then stays empty.
    if (XFetchName(glfwGetX11Display(), glfwGetX11Window(window), &name) && name) {
        title = name;
        // Xlib allocated the name, so it is freed here once the string holds its own copy.
        XFree(name);
    }
    return title;
}

WindowIcon readWindowIcon(GLFWwindow* window) {
    WindowIcon icon;
    Display* display = glfwGetX11Display();
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Format 32 comes back as longs: width, height, then a pixel each (ARGB).
    if (XGetWindowProperty(display, glfwGetX11Window(window), property, 0, 1L << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 2) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        const unsigned long w = longs[0], h = longs[1];
        // The property may hold several images in a row; only the first is read. A property too
        // short for its stated size leaves the icon default-constructed.
        if (w > 0 && h > 0 && count >= 2 + w * h) {
            icon.width = static_cast<int>(w);
            icon.height = static_cast<int>(h);
            // Skips the two size entries, then h/2 full rows and w/2 pixels: a 16 x 16 icon reads
            // entry 2 + 8 * 16 + 8 = 138.
            const unsigned long argb = longs[2 + (h / 2) * w + w / 2];
            // Reorders to RGBA: 0x80FF4020 becomes 255, 64, 32, 128.
            icon.middle[0] = static_cast<unsigned char>(argb >> 16);
            icon.middle[1] = static_cast<unsigned char>(argb >> 8);
            icon.middle[2] = static_cast<unsigned char>(argb);
            icon.middle[3] = static_cast<unsigned char>(argb >> 24);
        }
    }
    // Outside the checks above, because Xlib can return a buffer whose contents they turn down.
    if (data)
        XFree(data);
    return icon;
}
} // namespace canopy_test
