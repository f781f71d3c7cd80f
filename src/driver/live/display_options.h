// The display's plain types: how the window is asked for; where the 4:3 picture
// sits in it is a PictureBox (facts/picture.h). Apart from display.h so the live
// state can hold them.
#pragma once

#include "facts/picture.h"

#include <string>

namespace canopy {

inline constexpr int kPictureWidth = canopy::picture::kWidth;   // pixels
inline constexpr int kPictureHeight = canopy::picture::kHeight; // pixels

struct DisplayOptions {
    bool windowed = false;           // start in a window instead of full screen
    int monitor = 0;                 // index into the monitors GLFW lists; 0 is the primary
    int windowWidth = kPictureWidth; // the window's size, in screen coordinates
    int windowHeight = kPictureHeight;
    bool pixelated = false; // scale with nearest-pixel filtering instead of linear
    std::string iconFile;   // an RGBA PNG for the window's icon, or "" for none
    bool native = false;    // draw the picture at the window's own 4:3 box, not 800 x 600
};

} // namespace canopy
