// The key callback and what each key does. Needs GLFW, the transport, the
// overlay and the screenshot modules.
#include "driver/live/keys.h"

#include "driver/live/display.h"
#include "driver/live/live_state.h"
#include "driver/live/overlay.h"
#include "driver/live/reload.h"
#include "driver/live/screenshot.h"
#include "driver/live/transport.h"

#include <GLFW/glfw3.h>

#include <vector>

namespace canopy {

namespace {

constexpr double kShortSeek = 5.0; // seconds, Left and Right
constexpr double kLongSeek = 30.0; // seconds, Page Up and Page Down

canopy::KeyState& keyState = canopy::live.keys;

} // namespace

void installKeys(GLFWwindow* window) {
    keyState = canopy::KeyState{};
    glfwSetKeyCallback(window, keyCallback);
}

void keyCallback(GLFWwindow*, int key, int, int action, int mods) {
    // Held keys repeat; a seek or a pause acts once for each real press.
    if (action != GLFW_PRESS)
        return;
    if (key == GLFW_KEY_ESCAPE)
        keyState.escapeSeen = true;
    else if ((key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) && (mods & GLFW_MOD_ALT))
        keyState.pressed.push_back(GLFW_KEY_F11); // Alt+Enter is F11's other name
    else
        keyState.pressed.push_back(key);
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
        case GLFW_KEY_LEFT:
            seekDemo(demoTime() - kShortSeek);
            break;
        case GLFW_KEY_RIGHT:
            seekDemo(demoTime() + kShortSeek);
            break;
        case GLFW_KEY_PAGE_UP:
            seekDemo(demoTime() - kLongSeek);
            break;
        case GLFW_KEY_PAGE_DOWN:
            seekDemo(demoTime() + kLongSeek);
            break;
        case GLFW_KEY_HOME:
            seekDemo(0.0);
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
        default:
            break;
        }
    }
}

const char* keyHelp() {
    return "Keys while it runs:\n"
           "  Escape             end the presentation\n"
           "  Space              pause / resume (picture, music and clock together)\n"
           "  Left, Right        seek 5 s back / forward\n"
           "  Page Up, Page Down seek 30 s back / forward\n"
           "  Home               back to the start\n"
           "  F1                 overlay: time, section, frame rate, trigger bands, effects\n"
           "  F5                 read every data file again (the picture, curves, model, music)\n"
           "  F11, Alt+Enter     full screen / window\n"
           "  F12                save the frame as canopy-SSS.CC.png (its demo time)\n";
}

} // namespace canopy
