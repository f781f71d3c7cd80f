// The key callback, which looks each press up in the table of keys
// (key_list.h), and what each of the table's actions does. Needs GLFW, the
// transport, the overlay and the screenshot modules.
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

#include <vector>

namespace canopy {

namespace {

// The callbacks only record into this state and applyKeys acts on it later, so no seek or window
// change runs inside a GLFW callback. resetLiveState assigns over the same object, which keeps
// this reference valid.
canopy::KeyState& keyState = canopy::live.keys;

// A press of the table's `row` (-1: a key of none): queued for applyKeys, but
// Escape is seen as it is pressed, so the frame loop ends before its next frame.
void press(int row) {
    if (row < 0)
        return;
    if (keyTable()[row].action == KeyAction::Quit)
        keyState.escapeSeen = true;
    else
        keyState.pressed.push_back(row);
}

} // namespace

void charCallback(GLFWwindow*, unsigned int codepoint) {
    press(findTypedRow(codepoint));
}

// Starts from an empty state, so an Escape, a queued press or half a double-click from an earlier
// run does not carry over.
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
    press(findKeyRow(key, mods));
}

void mouseButtonCallback(GLFWwindow*, int button, int action, int) {
    if (button != GLFW_MOUSE_BUTTON_LEFT || action != GLFW_PRESS)
        return;
    const double now = canopy::readUnpausedClock();
    if (keyState.lastClick >= 0.0 && now - keyState.lastClick <= kDoubleClickSeconds) {
        press(findActionRow(KeyAction::FullScreen)); // as F11
        keyState.lastClick = -1.0;                   // a third click starts a new pair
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

namespace {

// What each action does, once for each.
void act(const KeyRow& k) {
    switch (k.action) {
    case KeyAction::Quit:
        keyState.escapeSeen = true;
        break;
    case KeyAction::KeyList:
        // The list is on the overlay: asking for it shows the overlay too.
        showKeyList(!(overlayShown() && keyListShown()));
        if (keyListShown())
            showOverlay(true);
        break;
    case KeyAction::Overlay:
        showOverlay(!overlayShown());
        break;
    case KeyAction::Pause:
        pauseDemo(!demoPaused());
        break;
    case KeyAction::StepForward:
        stepDemoForward();
        break;
    case KeyAction::StepBack:
        stepDemoBack();
        break;
    case KeyAction::SeekBy:
        seekDemo(demoTime() + k.amount);
        break;
    case KeyAction::SeekTo:
        seekDemo(k.amount);
        break;
    case KeyAction::SpeedTimes:
        setDemoSpeed(demoSpeed() * k.amount);
        break;
    case KeyAction::SpeedTo:
        setDemoSpeed(k.amount);
        break;
    case KeyAction::Mute:
        muteDemo(!demoMuted());
        break;
    case KeyAction::FullScreen:
        toggleFullScreen();
        break;
    case KeyAction::Reload:
        requestFullReload();
        break;
    case KeyAction::Screenshot:
        requestScreenshot();
        break;
    case KeyAction::WindowShot:
        requestWindowShot();
        break;
    }
    if (k.notice)
        showNotice();
}

} // namespace

void applyKeys() {
    std::vector<int> rows;
    rows.swap(keyState.pressed);
    for (int row : rows)
        act(keyTable()[row]);
}

} // namespace canopy
