// The end of a live run when the X server goes away (killed, the session ended):
// one line of ours and status 1, in place of Xlib's message. Needs Xlib; kept apart
// from the display so that Xlib's names (Font, Window) meet nothing of ours.
#pragma once

namespace canopy {

// From now on a lost connection to the X server ends the program so. Harmless where
// GLFW runs on Wayland: no X connection ever fails then.
void endOnLostDisplay();

} // namespace canopy
