// The table of keys, and the overlay's one-line help made from it.
#include "driver/live/key_list.h"

namespace canopy {

namespace {

// Each line short enough for one row of the overlay's key list.
constexpr KeyBinding kKeys[] = {
    {"Escape, q", "end the presentation", "Esc quit"},
    {"?", "the key list on the overlay, on / off", "? all keys"},
    {"F1", "the overlay on / off", "F1 overlay"},
    {"Space", "pause / resume (picture, music, clock)", "Space pause"},
    {". ,", "step one frame forward / back", nullptr},
    {"Left, Right", "seek 5 s back / forward", "Left Right seek"},
    {"Page Up, Page Down", "seek 30 s back / forward", nullptr},
    {"Home", "back to the start", nullptr},
    {"[ ]", "slower / faster (0.25x to 2x)", nullptr},
    {"Backspace", "normal speed (1x)", nullptr},
    {"m", "mute / sound on", nullptr},
    {"F11, f, Alt+Enter", "full screen / window (double-click too)", nullptr},
    {"F5", "reload the data files now", nullptr},
    {"F12", "save the picture, without the overlay", nullptr},
    {"Shift+F12", "save the window, overlay included", nullptr},
};

} // namespace

std::span<const KeyBinding> keyBindings() {
    return kKeys;
}

std::string keyHelpLine() {
    // The key that lists all the others comes first, so a narrow window keeps it.
    std::string line = "? all keys";
    for (const KeyBinding& k : kKeys)
        if (k.brief && std::string(k.keys) != "?")
            line += std::string("  ") + k.brief;
    return line;
}

} // namespace canopy
