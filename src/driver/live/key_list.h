// Every key of a live run in one table: the key and its modifiers, what it does,
// whether it shows the notice line, and its words in the help. The key callback
// dispatches through it, and the overlay's key list, its one-line key help and
// the command line's --help are made from it, so a key is one row. Plain data;
// needs GLFW's key codes (in the source only).
#pragma once

#include <span>
#include <string>

namespace canopy {

// What a key does; keys.cpp says how, once for each.
enum class KeyAction {
    Quit,        // end the presentation (acted on as it is pressed)
    KeyList,     // the key list on the overlay, on / off
    Overlay,     // the overlay on / off
    Pause,       // pause / resume
    StepForward, // one frame forward, pausing first
    StepBack,    // one frame back, pausing first
    SeekBy,      // seek `amount` seconds from the demo time
    SeekTo,      // seek to demo time `amount`
    SpeedTimes,  // the speed times `amount`
    SpeedTo,     // the speed `amount`
    Mute,        // mute / sound on
    FullScreen,  // full screen / window
    Reload,      // read every data file again
    Screenshot,  // save the picture
    WindowShot,  // save the window as shown
};

struct KeyRow {
    int key;        // GLFW key code, or 0 when `typed` names the key
    int mods;       // GLFW_MOD_* bits that must be held (others may be too)
    unsigned typed; // the character typed, for a key keyboard layouts move ('?'); or 0
    KeyAction action;
    double amount;     // seconds of a seek, factor or value of a speed; else 0
    bool notice;       // shows the notice line (demo time, speed) after acting
    const char* name;  // as a person names it: "Left", "Shift+F12"
    const char* does;  // its line of help, or null: it shares the line of the row above
    const char* brief; // its words on the overlay's one-line key help, or null
};

// The table, in the order a person reads it: how to leave (and how to leave the
// list) first, then pause, move, speed, sound, the window, saving.
std::span<const KeyRow> keyTable();

// The row a press of GLFW `key` with modifiers `mods` selects: of the rows of
// that key whose modifiers are all held, the one needing the most (Shift+F12
// before F12). -1 for none.
int findKeyRow(int key, int mods);

// The row of a typed character, or -1.
int findTypedRow(unsigned codepoint);

// The first row of `action`, or -1 (a double-click does what F11 does).
int findActionRow(KeyAction action);

// One line of the key list: the names of the rows that share it, and their words.
struct KeyBinding {
    std::string keys; // "Left, Right", ". ,"
    std::string does;
    const char* brief; // the first row's brief words, or null
};

// The key list's lines, in the table's order.
std::span<const KeyBinding> keyBindings();

// The one line of key help the overlay shows: the brief words joined by two
// spaces, the key list's own first.
std::string keyHelpLine();

// The key list printed under --help.
const char* keyHelp();

} // namespace canopy
