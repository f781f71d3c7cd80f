// Every key of a live run with what it does, in one table: the overlay's key
// list and help line and the command line's --help all read it here, so they
// cannot drift apart. Plain data; needs nothing.
#pragma once

#include <span>
#include <string>

namespace canopy {

struct KeyBinding {
    const char* keys;  // as a person names them: "Left, Right", "Shift+F12"
    const char* does;  // what they do, one short line
    const char* brief; // its words on the overlay's one-line key help, or null
};

// The table, in the order a person reads it: how to leave (and how to leave the
// list) first, then pause, move, speed, sound, the window, saving.
std::span<const KeyBinding> keyBindings();

// The one line of key help the overlay shows: the brief words joined by two
// spaces, "? all keys" first.
std::string keyHelpLine();

} // namespace canopy
