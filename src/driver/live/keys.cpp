// The key callback and what each key does. Needs GLFW, the transport, the
// overlay and the screenshot modules.
#include "driver/live/keys.h"

#include "driver/live/display.h"
#include "driver/live/key_list.h"
#include "driver/live/live_state.h"
#include "driver/live/notice.h"
#include "driver/live/overlay.h"
#include "driver/live/reload.h"
#include "driver/live/screenshot.h"
#include "driver/live/transport.h"
#include "driver/score/demo_time.h"
#include "platform/clock.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace canopy {

namespace {

constexpr double kShortSeek = 5.0; // seconds, Left and Right
constexpr double kLongSeek = 30.0; // seconds, Page Up and Page Down

// Presses that are not one GLFW key code, kept in the same queue after them.
constexpr int kShiftF12 = GLFW_KEY_LAST + 1; // the window as shown
constexpr int kQuestion = GLFW_KEY_LAST + 2; // '?', wherever the layout puts it

canopy::KeyState& keyState = canopy::live.keys;

} // namespace

void charCallback(GLFWwindow*, unsigned int codepoint) {
    if (codepoint == '?')
        keyState.pressed.push_back(kQuestion);
}

void installKeys(GLFWwindow* window) {
    keyState = canopy::KeyState{};
    glfwSetKeyCallback(window, keyCallback);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    glfwSetCursorPosCallback(window, cursorMoveCallback);
    glfwSetCharCallback(window, charCallback);
}

void keyCallback(GLFWwindow*, int key, int, int action, int mods) {
    // Held keys repeat; a seek or a pause acts once for each real press.
    if (action != GLFW_PRESS)
        return;
    if (key == GLFW_KEY_ESCAPE || key == GLFW_KEY_Q)
        keyState.escapeSeen = true;
    else if ((key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) && (mods & GLFW_MOD_ALT))
        keyState.pressed.push_back(GLFW_KEY_F11); // Alt+Enter is F11's other name
    else if (key == GLFW_KEY_F12 && (mods & GLFW_MOD_SHIFT))
        keyState.pressed.push_back(kShiftF12);
    else if (key == GLFW_KEY_F)
        keyState.pressed.push_back(GLFW_KEY_F11); // as in video players
    else
        keyState.pressed.push_back(key);
}

void mouseButtonCallback(GLFWwindow*, int button, int action, int) {
    if (button != GLFW_MOUSE_BUTTON_LEFT || action != GLFW_PRESS)
        return;
    const double now = canopy::readUnpausedClock();
    if (keyState.lastClick >= 0.0 && now - keyState.lastClick <= kDoubleClickSeconds) {
        keyState.pressed.push_back(GLFW_KEY_F11);
        keyState.lastClick = -1.0; // a third click starts a new pair
    } else {
        keyState.lastClick = now;
    }
}

void cursorMoveCallback(GLFWwindow*, double, double) {
    keyState.cursorMoved = canopy::readUnpausedClock();
}

void updateCursor() {
    GLFWwindow* window = canopy::live.display.window;
    if (!window)
        return;
    const bool hide = displayIsFullScreen() &&
                      !(canopy::readUnpausedClock() - keyState.cursorMoved < kCursorSeconds);
    const int mode = hide ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL;
    if (glfwGetInputMode(window, GLFW_CURSOR) != mode)
        glfwSetInputMode(window, GLFW_CURSOR, mode);
}

bool escapeWasPressed() {
    return keyState.escapeSeen;
}

void applyKeys() {
    std::vector<int> keys;
    keys.swap(keyState.pressed);
    for (int key : keys) {
        switch (key) {
        case GLFW_KEY_SPACE:
            pauseDemo(!demoPaused());
            break;
        case GLFW_KEY_PERIOD:
            stepDemoForward();
            showNotice();
            break;
        case GLFW_KEY_COMMA:
            stepDemoBack();
            showNotice();
            break;
        case GLFW_KEY_LEFT_BRACKET:
            setDemoSpeed(demoSpeed() / 2);
            showNotice();
            break;
        case GLFW_KEY_RIGHT_BRACKET:
            setDemoSpeed(demoSpeed() * 2);
            showNotice();
            break;
        case GLFW_KEY_BACKSPACE:
            setDemoSpeed(1.0);
            showNotice();
            break;
        case GLFW_KEY_M:
            muteDemo(!demoMuted());
            showNotice();
            break;
        case GLFW_KEY_LEFT:
            seekDemo(demoTime() - kShortSeek);
            showNotice();
            break;
        case GLFW_KEY_RIGHT:
            seekDemo(demoTime() + kShortSeek);
            showNotice();
            break;
        case GLFW_KEY_PAGE_UP:
            seekDemo(demoTime() - kLongSeek);
            showNotice();
            break;
        case GLFW_KEY_PAGE_DOWN:
            seekDemo(demoTime() + kLongSeek);
            showNotice();
            break;
        case GLFW_KEY_HOME:
            seekDemo(0.0);
            showNotice();
            break;
        case GLFW_KEY_F1:
            showOverlay(!overlayShown());
            break;
        case GLFW_KEY_F5:
            requestFullReload();
            break;
        case GLFW_KEY_F11:
            toggleFullScreen();
            break;
        case GLFW_KEY_F12:
            requestScreenshot();
            break;
        case kShiftF12:
            requestWindowShot();
            break;
        case kQuestion:
            // The list is on the overlay: asking for it shows the overlay too.
            showKeyList(!(overlayShown() && keyListShown()));
            if (keyListShown())
                showOverlay(true);
            break;
        default:
            break;
        }
    }
}

const char* keyHelp() {
    static const std::string help = [] {
        size_t width = 0;
        for (const KeyBinding& k : keyBindings())
            width = std::max(width, std::string(k.keys).size());
        std::string text = "Keys while it runs:\n";
        for (const KeyBinding& k : keyBindings()) {
            std::string keys = k.keys;
            text += "  " + keys + std::string(width + 2 - keys.size(), ' ') + k.does + "\n";
        }
        return text;
    }();
    return help.c_str();
}

} // namespace canopy
