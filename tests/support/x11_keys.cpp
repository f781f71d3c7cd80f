// Synthetic key events through XSendEvent to the window itself.
#include "support/x11_keys.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace canopy_test {

bool sendKeyEvent(GLFWwindow* window, const char* keyName, bool press) {
    Display* display = glfwGetX11Display();
    Window target = glfwGetX11Window(window);
    KeySym sym = XStringToKeysym(keyName);
    // This comes before any call that needs the display: DefaultRootWindow and XKeysymToKeycode
    // below both read through that pointer.
    if (!display || !target || sym == NoSymbol)
        return false;
    XEvent event = {};
    event.xkey.type = press ? KeyPress : KeyRelease;
    event.xkey.display = display;
    event.xkey.window = target;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = 1;
    event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.state = 0;
    // A key event carries a keycode, not a keysym, and state 0 means no modifiers, so "A" and "a"
    // arrive as the same unshifted key.
    event.xkey.keycode = XKeysymToKeycode(display, sym);
    event.xkey.same_screen = True;
    Status sent = XSendEvent(display, target, True, press ? KeyPressMask : KeyReleaseMask, &event);
    // False keeps the events already queued on this connection, which GLFW still has to read; True
    // would discard them.
    XSync(display, False);
    return sent != 0;
}

} // namespace canopy_test
