// The window and the picture's way onto it. The score draws into a framebuffer
// object of the window's own context: at 800 x 600, so its fill work and its look
// are the same on any screen, or under --native at the size of the window's 4:3
// box, following the window's size; each frame that picture is scaled (or copied)
// into the largest centred 4:3 box of the window, with black bars. Full screen takes the monitor's
// current video mode, so the screen never switches mode. Needs GLFW and GL 3.0 framebuffer objects;
// main thread only.
#pragma once

#include "driver/live/display_options.h"

#include <string>

struct GLFWwindow;

namespace canopy {

// The picture's box in a framebuffer of that size (fitPicture to the pixel); a
// minimised window, with no pixels, keeps the whole picture's.
PictureBox letterbox(int framebufferWidth, int framebufferHeight);

// Starts GLFW if needed and counts the monitors it sees (0 without a display).
int countMonitors();

// Opens the window (full screen on the chosen monitor at its current mode, or a
// window of the chosen size), makes its context current and binds the picture's
// framebuffer. False with the problem in `error` (nothing left open).
bool openDisplay(const DisplayOptions& options, GLFWwindow*& window, std::string& error);

// Binds the picture's framebuffer for drawing and reading, with the viewport over
// it: what the score draws next goes into the picture.
void bindPicture();

// The picture's size: 800 x 600, or under --native the window's 4:3 box as the
// last presentPicture found it (the first frame: as the window opened).
PictureSize pictureSize();

// Clears the window to black and scales the picture into its 4:3 box, then binds
// the picture again, under --native resized to the window's box for the next
// frame. The caller swaps the buffers.
void presentPicture();

// Binds the window's own framebuffer for drawing and reading, with the viewport
// over all of it, and returns that rectangle: what is drawn next (the overlay)
// is drawn at the window's resolution over the scaled picture.
PictureBox bindWindow();

// Each swap waits for `refreshes` of the display's refreshes (0: none, as fast
// as it can; 1: --vsync), asked of the window's context; swapInterval() is what
// was last asked (the window system may not say what it does).
void setSwapInterval(int refreshes);
int swapInterval();

// Linear or nearest-pixel scaling from now on (the benchmark compares them).
void setPixelated(bool pixelated);

// Full screen to a window of the chosen size, or back (F11, Alt+Enter).
void toggleFullScreen();
bool displayIsFullScreen();

// The picture's box in the window's framebuffer as presentPicture last drew it.
PictureBox shownBox();

// Releases the picture's framebuffer (while the context is current) and forgets
// the window; the caller ends GLFW.
void closeDisplay();

} // namespace canopy
