// The demo shell: start-up, the frame loop on the clock, the title readout and
// shutdown. Needs GLFW; everything runs on the main thread.
#include "driver/live/shell.h"

#include "driver/live/display.h"
#include "driver/live/keys.h"
#include "driver/live/notice.h"
#include "driver/live/overlay.h"
#include "driver/live/paused_rest.h"
#include "driver/live/reload.h"
#include "driver/live/screenshot.h"
#include "driver/live/still_frame.h"
#include "driver/live/transport.h"
#include "driver/live/window_painter.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "platform/clock.h"
#include "platform/report.h"
#include "platform/stop_signals.h"
#include "sound/sound_system.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <string>

// The design's shell functions stay global; what they call is the project's.
using namespace canopy;

namespace {

// A tap that begins and ends between two polls leaves the key up; the key
// callback has seen its press.
bool escapeKeyDown() {
    return escapeWasPressed() || glfwGetKey(demoWindow(), GLFW_KEY_ESCAPE) == GLFW_PRESS;
}

void rememberGlfwError(int, const char* description) {
    canopy::live.lastGlfwError = description ? description : "unknown error";
}

// Seconds between two refreshes of the window's monitor (60 Hz when unknown).
double refreshSeconds() {
    GLFWmonitor* monitor = glfwGetWindowMonitor(canopy::demoWindow());
    if (!monitor)
        monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return 1.0 / (mode && mode->refreshRate > 0 ? mode->refreshRate : 60);
}

// Clock reading narrowed to float, as every use of the clock is.
float clockNow() {
    return static_cast<float>(canopy::readClock());
}

} // namespace

GLFWwindow* canopy::demoWindow() {
    return canopy::live.display.window;
}

bool initDemo(const canopy::ShellOptions& options) {
    canopy::live.seams = options.shell;
    glfwSetErrorCallback(rememberGlfwError);
    if (!glfwInit()) {
        canopy::report("cannot start the window library: %s", canopy::live.lastGlfwError.c_str());
        return false;
    }
    GLFWwindow* window = nullptr;
    std::string problem;
    if (!openDisplay(options.display, window, problem)) {
        canopy::report("%s: %s", problem.c_str(),
                       canopy::live.lastGlfwError.empty() ? "no reason given"
                                                          : canopy::live.lastGlfwError.c_str());
        glfwTerminate();
        return false;
    }
    installKeys(window);
    installRest(window);
    // By default the swap does not wait for the retrace, so the picture's lead
    // has no refresh in it; --vsync waits for it, and the lead counts one.
    setSwapInterval(options.vsync ? 1 : 0);
    canopy::live.pictureLead.reset();
    canopy::live.pictureLead.setRetraceWait(options.vsync ? refreshSeconds() : 0.0);

    canopy::ScoreStart start;
    start.time = options.startTime;
    start.safe = options.safe;
    start.inputs = options.score;
    start.seed = options.seeded ? options.seed : canopy::clockSeed();
    canopy::startScore(start);
    // The guard is on: said on the picture for a second, not only in the options.
    if (options.safe)
        canopy::showNoticeText(canopy::kSafeModeNotice);
    return true;
}

float frameStep() {
    float dt = clockNow() - lastFrameTime;
    lastFrameTime = lastFrameTime + dt;
    return dt;
}

void drawFrame() {
    const double frameStart = canopy::readUnpausedClock();
    const bool keysWaiting = !canopy::live.keys.pressed.empty();
    // Pauses, seeks and the loop act before the frame reads its time.
    applyKeys();
    turnLoopAtEnd();
    // Saved data files (--watch) and F5, read between two frames.
    const bool reloaded = reloadSavedFiles();
    canopy::followHeardMusic();
    endAtUntil();
    updateCursor();
    float t = canopy::demoTime();
    float dt = frameStep();
    // While paused, the paused moment is drawn again with the new files.
    if (reloaded && demoPaused())
        returnToStillMoment(t, dt);
    // A paused picture that nothing changed is not drawn again: the loop sleeps.
    if (canopy::restWhilePaused(keysWaiting || reloaded))
        return;
    noteFrameTime(frameStart);

    // The score and a screenshot see the picture (800 x 600 whatever the window's
    // size, or under --native the window's box); presentPicture scales it into
    // the window.
    bindPicture();

    // The spectrum is read as the score begins the frame.
    const double readAt = canopy::readUnpausedClock();
    // While paused the score runs once, at the pause, and that frame stands still.
    if (demoPaused() && stillFrameKept()) {
        drawStillFrame();
    } else {
        if (demoPaused())
            keepStillMoment(t, dt);
        if (canopy::live.seams.frame)
            canopy::live.seams.frame(t, dt);
        else
            runSchedule(t, dt);
        if (demoPaused())
            keepStillFrame();
    }

    // F12 saves the picture as the score drew it; the overlay is drawn on the
    // window, at its own resolution, after the picture is scaled into it, and
    // Shift+F12 saves the window as shown.
    takeRequestedScreenshot(t);
    presentPicture();
    const PictureBox window = bindWindow();
    if (overlayShown())
        drawOverlay(readOverlay(t), window);
    drawNotice(t, window.width, window.height);
    takeRequestedWindowShot(t, window.width, window.height);
    bindPicture();
    glfwSwapBuffers(demoWindow());
    canopy::live.pictureLead.addFrame(readAt, canopy::readUnpausedClock());
    canopy::setPictureLead(canopy::live.pictureLead.lead());
    // GLFW 3 does not poll inside the swap: poll here so the next iteration's
    // Escape and window tests see the current state.
    glfwPollEvents();
    canopy::noteFrameShown(window.width, window.height);
    updateFrameRate();
}

void updateFrameRate() {
    float now = clockNow();
    frameCount = frameCount + 1;
    if (now - lastTitleTime > 1) {
        lastTitleTime = now;
        char title[16];
        std::snprintf(title, sizeof title, "%d", frameCount);
        glfwSetWindowTitle(demoWindow(), title);
        frameCount = 0;
    }
}

void canopy::frameLoop() {
    while (running) {
        const bool escape =
            canopy::live.seams.escapePressed ? canopy::live.seams.escapePressed() : escapeKeyDown();
        // A signal asking to stop (Ctrl-C, SIGTERM, a closed terminal) ends the run as
        // Escape does.
        if (escape || canopy::StopSignals::caught())
            running = false;
        else
            running = !glfwWindowShouldClose(demoWindow());
        drawFrame();
    }
}

void shutdownDemo() {
    // No file is read into the score while it goes.
    stopReloads();
    stopMusic();
    // What the score loaded goes while its context still exists, in reverse order.
    canopy::releaseDemo();
    canopy::releaseStillFrame();
    canopy::releaseTextFaces();
    closeDisplay();
    glfwTerminate();
}
