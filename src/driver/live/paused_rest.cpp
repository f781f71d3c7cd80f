// Rest while paused: what makes a paused frame due, and the event wait.
#include "driver/live/paused_rest.h"

#include "driver/live/live_state.h"
#include "driver/live/notice.h"
#include "driver/live/overlay.h"
#include "driver/live/still_frame.h"
#include "driver/live/transport.h"
#include "driver/score/demo_time.h"
#include "platform/clock.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace canopy {

namespace {

canopy::RestState& rest = canopy::live.rest;

constexpr double kReadoutSeconds = 1.0; // the overlay's readouts change this often

// Runs while GLFW processes events, so it only raises a flag, which stays up until noteFrameShown
// clears it after a drawn frame.
void contentsLost(GLFWwindow*) {
    rest.refreshAsked = true;
}

} // namespace

void installRest(GLFWwindow* window) {
    glfwSetWindowRefreshCallback(window, contentsLost);
}

bool restWhilePaused(bool changed) {
    // The last frame (Escape, a closed window, the end) is always drawn.
    if (!demoPaused() || !stillFrameKept() || changed || !running || rest.refreshAsked)
        return false;
    int width = 0, height = 0;
    glfwGetFramebufferSize(live.display.window, &width, &height);
    if (width != rest.shownWidth || height != rest.shownHeight)
        return false;
    const double now = readUnpausedClock();
    // Unequal both when a notice has appeared and when one has run out, so either change gets a
    // frame.
    if (noticeShown(now) != rest.noticeShown)
        return false;
    // The earliest deadline wins: with the overlay up, a frame shown at 10.0 and now at 10.9, the
    // poll gives 11.15 and the readout 11.0, so the wait is 0.1 s.
    double wake = now + kRestPollSeconds;
    if (overlayShown()) {
        const double readout = rest.shownAt + kReadoutSeconds;
        if (now >= readout)
            return false;
        wake = std::min(wake, readout);
    }
    if (rest.noticeShown)
        wake = std::min(wake, live.notice.shownAt + kNoticeSeconds);
    // The floor keeps the timeout positive, as GLFW accepts no negative one. An event ends the
    // wait early, and the next call sees what its callback set.
    glfwWaitEventsTimeout(std::max(wake - now, 0.001));
    return true;
}

void noteFrameShown(int framebufferWidth, int framebufferHeight) {
    rest.refreshAsked = false;
    rest.shownWidth = framebufferWidth;
    rest.shownHeight = framebufferHeight;
    // Any drawn frame restarts the readout's second.
    rest.shownAt = readUnpausedClock();
    rest.noticeShown = noticeShown(rest.shownAt);
    ++rest.framesShown;
}

} // namespace canopy
