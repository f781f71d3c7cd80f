// Rest while paused: a paused picture is drawn again only when something on it
// may have changed (a key, a reload, a resize, the window system asking for it,
// the overlay's once-a-second readouts, the notice's end); otherwise the frame
// loop sleeps in the window library's event wait, so a paused presentation
// costs next to nothing. Needs GLFW and the window; main thread only.
#pragma once

struct GLFWwindow;

namespace canopy {

// The longest sleep (seconds): saved files (--watch) and the cursor's hiding are
// looked at this often while resting.
inline constexpr double kRestPollSeconds = 0.25;

// Makes `window` say when its contents were lost (uncovered, resized).
void installRest(GLFWwindow* window);

// Called by drawFrame once keys, reloads and the clock were seen to and before
// anything is drawn; `changed` says that a key was acted on or a file read
// again. True, after waiting for events (at most until the next readout is
// due), when the paused picture on screen is still right and this iteration
// draws nothing; false when the frame is to be drawn.
bool restWhilePaused(bool changed);

// Called by drawFrame after each frame it drew, with the window's framebuffer
// size: what restWhilePaused compares against.
void noteFrameShown(int framebufferWidth, int framebufferHeight);

} // namespace canopy
