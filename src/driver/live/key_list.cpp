// The table of keys, the lookups the key callback makes in it, and the key list,
// the overlay's one-line help and --help's key section made from it.
#include "driver/live/key_list.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <vector>

namespace canopy {

namespace {

using A = KeyAction;
constexpr bool kNotice = true;

// Each line of help short enough for one row of the overlay's key list.
constexpr KeyRow kKeys[] = {
    {GLFW_KEY_ESCAPE, 0, 0, A::Quit, 0, false, "Escape", "end the presentation", "Esc quit"},
    {GLFW_KEY_Q, 0, 0, A::Quit, 0, false, "q", nullptr, nullptr},
    {0, 0, '?', A::KeyList, 0, false, "?", "the key list on the overlay, on / off", "? all keys"},
    {GLFW_KEY_F1, 0, 0, A::Overlay, 0, false, "F1", "the overlay on / off", "F1 overlay"},
    {GLFW_KEY_SPACE, 0, 0, A::Pause, 0, false, "Space", "pause / resume (picture, music, clock)",
     "Space pause"},
    {GLFW_KEY_PERIOD, 0, 0, A::StepForward, 0, kNotice, ".", "step one frame forward / back",
     nullptr},
    {GLFW_KEY_COMMA, 0, 0, A::StepBack, 0, kNotice, ",", nullptr, nullptr},
    {GLFW_KEY_LEFT, 0, 0, A::SeekBy, -5, kNotice, "Left", "seek 5 s back / forward",
     "Left Right seek"},
    {GLFW_KEY_RIGHT, 0, 0, A::SeekBy, 5, kNotice, "Right", nullptr, nullptr},
    {GLFW_KEY_PAGE_UP, 0, 0, A::SeekBy, -30, kNotice, "Page Up", "seek 30 s back / forward",
     nullptr},
    {GLFW_KEY_PAGE_DOWN, 0, 0, A::SeekBy, 30, kNotice, "Page Down", nullptr, nullptr},
    {GLFW_KEY_HOME, 0, 0, A::SeekTo, 0, kNotice, "Home", "back to the start", nullptr},
    {GLFW_KEY_LEFT_BRACKET, 0, 0, A::SpeedTimes, 0.5, kNotice, "[", "slower / faster (0.25x to 2x)",
     nullptr},
    {GLFW_KEY_RIGHT_BRACKET, 0, 0, A::SpeedTimes, 2, kNotice, "]", nullptr, nullptr},
    {GLFW_KEY_BACKSPACE, 0, 0, A::SpeedTo, 1, kNotice, "Backspace", "normal speed (1x)", nullptr},
    {GLFW_KEY_M, 0, 0, A::Mute, 0, kNotice, "m", "mute / sound on", nullptr},
    {GLFW_KEY_F11, 0, 0, A::FullScreen, 0, false, "F11", "full screen / window (double-click too)",
     nullptr},
    {GLFW_KEY_F, 0, 0, A::FullScreen, 0, false, "f", nullptr, nullptr}, // as in video players
    {GLFW_KEY_ENTER, GLFW_MOD_ALT, 0, A::FullScreen, 0, false, "Alt+Enter", nullptr, nullptr},
    {GLFW_KEY_KP_ENTER, GLFW_MOD_ALT, 0, A::FullScreen, 0, false, "Alt+Enter", nullptr, nullptr},
    {GLFW_KEY_F5, 0, 0, A::Reload, 0, false, "F5", "reload the data files now", nullptr},
    {GLFW_KEY_F12, 0, 0, A::Screenshot, 0, false, "F12", "save the picture, without the overlay",
     nullptr},
    {GLFW_KEY_F12, GLFW_MOD_SHIFT, 0, A::WindowShot, 0, false, "Shift+F12",
     "save the window, overlay included", nullptr},
};

bool punctuation(const std::string& name) {
    return name.size() == 1 && std::ispunct(static_cast<unsigned char>(name[0]));
}

// The lines of the key list: each row with words, and the rows after it without.
std::vector<KeyBinding> makeLines() {
    std::vector<KeyBinding> lines;
    std::string last; // the line's last name: the keypad's Enter is named once
    for (const KeyRow& k : kKeys) {
        const std::string name = k.name;
        if (k.does) {
            lines.push_back({name, k.does, k.brief});
        } else if (!lines.empty() && name != last) {
            // Two signs side by side read as a pair (". ,"); names take a comma.
            lines.back().keys += (punctuation(last) && punctuation(name) ? " " : ", ") + name;
        }
        last = name;
    }
    return lines;
}

} // namespace

std::span<const KeyRow> keyTable() {
    return kKeys;
}

int findKeyRow(int key, int mods) {
    int found = -1;
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
        const KeyRow& k = kKeys[i];
        if (k.key != key || key == 0 || (k.mods & mods) != k.mods)
            continue;
        if (found < 0 || std::popcount(static_cast<unsigned>(k.mods)) >
                             std::popcount(static_cast<unsigned>(kKeys[found].mods)))
            found = i;
    }
    return found;
}

int findTypedRow(unsigned codepoint) {
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i)
        if (kKeys[i].typed != 0 && kKeys[i].typed == codepoint)
            return i;
    return -1;
}

int findActionRow(KeyAction action) {
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i)
        if (kKeys[i].action == action)
            return i;
    return -1;
}

std::span<const KeyBinding> keyBindings() {
    static const std::vector<KeyBinding> lines = makeLines();
    return lines;
}

std::string keyHelpLine() {
    // The key that lists all the others comes first, so a narrow window keeps it.
    const int list = findActionRow(KeyAction::KeyList);
    std::string line = kKeys[list].brief;
    for (const KeyRow& k : kKeys)
        if (k.brief && k.action != KeyAction::KeyList)
            line += std::string("  ") + k.brief;
    return line;
}

const char* keyHelp() {
    static const std::string help = [] {
        size_t width = 0;
        for (const KeyBinding& k : keyBindings())
            width = std::max(width, k.keys.size());
        std::string text = "Keys while it runs:\n";
        for (const KeyBinding& k : keyBindings())
            text += "  " + k.keys + std::string(width + 2 - k.keys.size(), ' ') + k.does + "\n";
        return text;
    }();
    return help.c_str();
}

} // namespace canopy
