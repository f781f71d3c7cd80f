// A real Mesa OpenGL context for tests: one hidden 800 x 600 GLFW window per
// process (run under Xvfb), with the presentation's fixed view, and pixel readback.
#pragma once

#include "facts/picture.h"

#include <GL/gl.h>
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace canopy_test {

struct Rgba {
    int r, g, b, a;
};

// The hidden window, created on first use and made current. Fails the test
// (and returns null) when no display is available.
GLFWwindow* glWindow();

// Puts the context back in the presentation's start-up state: viewport 800 x 600,
// projection ortho -4..4 x -3..3 x -1..1, model-view identity, clear colour black,
// every enable the GL defaults to, GL_MODULATE, current colour white; then clears.
void resetGlState();

// RGBA bytes of the back buffer, rows bottom first (OpenGL's order).
std::vector<std::uint8_t> readPixels(int width = canopy::picture::kWidth,
                                     int height = canopy::picture::kHeight);

// One pixel of the back buffer, (0, 0) being the lower-left corner.
Rgba pixelAt(int x, int y);

// Window pixel of the point (x, y) of the -4..4 x -3..3 view.
int viewToPixelX(float x);
int viewToPixelY(float y);

// Pumps `window`'s events until its framebuffer is width x height (the X server,
// or a window manager, answers a resize or a full-screen switch a little later).
// False when it is not after 2 s.
bool waitForFramebufferSize(GLFWwindow* window, int width, int height);

// The fixed-function state a layer drawn over others must give back, as numbers
// to compare before and after: the matrices and their stacks, the current and
// clear colours, the line width, the viewport and scissor box, blending, the
// colour mask, the bound texture and framebuffers, the polygon mode, the pixel
// alignments, the texture environment and the enables that matter.
std::vector<double> fixedFunctionState();

// Saves the back buffer as an RGB PNG, top row first.
bool saveFramePng(const std::string& path, int width = canopy::picture::kWidth,
                  int height = canopy::picture::kHeight);

} // namespace canopy_test
