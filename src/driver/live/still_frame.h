// The still shown while the presentation is paused: a copy of the frame drawn at
// the pause, kept in a texture and drawn again every paused frame, so the window
// stays alive and the overlay updates while the score does not run.
// Needs a current GL context.
#pragma once

namespace canopy {

// Before the paused frame is drawn: keeps the score's state as that frame
// starts from it (ScoreSnapshot), with its demo time t and step dt (seconds).
void keepStillMoment(float t, float dt);

// Copies the whole framebuffer as the score left it (before the overlay), and
// the frame's spectrum with the moment.
void keepStillFrame();

// After a reload while paused: puts the score back as the paused frame started,
// drops the still and sets t and dt to the moment's, so the frame about to be
// drawn is that moment again, exactly, with the new files (the same spectrum
// included). False, changing nothing, when no still is kept.
bool returnToStillMoment(float& t, float& dt);

// True once a still is kept and not dropped since.
bool stillFrameKept();

// Draws the kept still over the whole framebuffer; every GL state it touches is
// restored.
void drawStillFrame();

// Forgets the still and its moment (on resume, and on a seek, whose first frame
// is drawn anew). The texture is kept for the next still.
void dropStillFrame();

// Deletes the texture (while the context it was made in is current).
void releaseStillFrame();

} // namespace canopy
