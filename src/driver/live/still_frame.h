// The still shown while the presentation is paused: a copy of the frame drawn at
// the pause, kept in a texture and drawn again every paused frame, so the window
// stays alive and the overlay updates while the score does not run.
// Needs a current GL context.
#pragma once

namespace canopy {

// Copies the whole framebuffer as the score left it (before the overlay).
void keepStillFrame();

// True once a still is kept and not dropped since.
bool stillFrameKept();

// Draws the kept still over the whole framebuffer; every GL state it touches is
// restored.
void drawStillFrame();

// Forgets the still (on resume, and on a seek, whose first frame is drawn anew).
// The texture is kept for the next still.
void dropStillFrame();

// Deletes the texture (while the context it was made in is current).
void releaseStillFrame();

} // namespace canopy
