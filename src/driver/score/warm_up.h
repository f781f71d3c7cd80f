// Warming the renderer: llvmpipe compiles each new combination of GL state on its
// first use, so the first frame of the presentation and the first credits frame
// took several times a usual frame. warmUpScore draws every combination the score
// uses once while loading. Needs a current GL context and the loaded resources.
#pragma once

namespace canopy {

// Draws the main sequence with every accent, both arrangements of the discs, the
// fade and the credits into the bound framebuffer, inside a scissor of one 64 x 64
// tile at the picture's centre (the renderer compiles the same, for a hundredth of
// the pixels), then puts back everything it touched: the effect objects, the
// score's state, the generator, the grain, the fog colour, the clear colour, the
// matrices and the scissor. No random number is taken from the run and no
// effect's state changes; the next frame's clear hides the pixels.
void warmUpScore();

} // namespace canopy
