// The demo shell: start-up, the frame loop on the clock, the title readout and
// shutdown. Needs GLFW; everything runs on the main thread.
#include "driver/shell.h"

#include "driver/display.h"
#include "driver/keys.h"
#include "driver/music.h"
#include "driver/overlay.h"
#include "driver/schedule.h"
#include "driver/screenshot.h"
#include "driver/still_frame.h"
#include "driver/transport.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/report.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <string>

bool running = true;
float demoStartTime = 0.0f;
float lastFrameTime = 0.0f;
int frameCount = 0;
float lastTitleTime = 0.0f;

GLFWwindow* demoWindow = nullptr;

namespace {

// A tap that begins and ends between two polls leaves the key up; the key
// callback has seen its press.
bool escapeKeyDown() {
    return escapeWasPressed() || glfwGetKey(demoWindow, GLFW_KEY_ESCAPE) == GLFW_PRESS;
}

std::string lastGlfwError;

void rememberGlfwError(int, const char* description) {
    lastGlfwError = description ? description : "unknown error";
}

// Clock reading narrowed to float, as every use of the clock is.
float clockNow() {
    return static_cast<float>(canopy::readClock());
}

} // namespace

bool (*escapePressed)() = escapeKeyDown;
void (*scheduleFrame)(float t, float dt) = runSchedule;
void (*loadScore)() = loadDemo;

bool initDemo(const ShellOptions& options) {
    glfwSetErrorCallback(rememberGlfwError);
    if (!glfwInit()) {
        canopy::report("cannot start the window library: %s", lastGlfwError.c_str());
        return false;
    }
    std::string problem;
    if (!openDisplay(options.display, demoWindow, problem)) {
        canopy::report("%s: %s", problem.c_str(),
                       lastGlfwError.empty() ? "no reason given" : lastGlfwError.c_str());
        glfwTerminate();
        return false;
    }
    installKeys(demoWindow);
    glfwSwapInterval(0);
    setFixedView();

    if (options.seeded)
        canopy::seedRandom(options.seed);
    else
        canopy::seedRandom(
            static_cast<std::uint32_t>(static_cast<std::int64_t>(canopy::readClock() * 10000.0)));
    glClearColor(0, 0, 0, 0);

    setMusicStartOffset(options.startTime);
    loadScore();
    demoStartTime = static_cast<float>(canopy::readClock() - options.startTime);
    return true;
}

void setFixedView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -3, 3, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

float frameStep() {
    float dt = clockNow() - lastFrameTime;
    lastFrameTime = lastFrameTime + dt;
    return dt;
}

void drawFrame() {
    noteFrameTime(canopy::readWallClock());
    // Pauses, seeks and the loop act before the frame reads its time.
    applyKeys();
    keepLoop();
    float t = clockNow() - demoStartTime;
    float dt = frameStep();

    // The score, the overlay and a screenshot see the 800 x 600 picture, whatever
    // the window's size; presentPicture scales it into the window.
    bindPicture();

    // While paused the score runs once, at the pause, and that frame stands still.
    if (demoPaused() && stillFrameKept()) {
        drawStillFrame();
    } else {
        scheduleFrame(t, dt);
        if (demoPaused())
            keepStillFrame();
    }

    const Viewport picture = {0, 0, kPictureWidth, kPictureHeight};
    if (overlayShown())
        drawOverlay(readOverlay(t), picture);
    takeRequestedScreenshot(t);
    presentPicture();
    glfwSwapBuffers(demoWindow);
    // GLFW 3 does not poll inside the swap: poll here so the next iteration's
    // Escape and window tests see the current state.
    glfwPollEvents();
    updateFrameRate();
}

void updateFrameRate() {
    float now = clockNow();
    frameCount = frameCount + 1;
    if (now - lastTitleTime > 1) {
        lastTitleTime = now;
        char title[16];
        std::snprintf(title, sizeof title, "%d", frameCount);
        glfwSetWindowTitle(demoWindow, title);
        frameCount = 0;
    }
}

void frameLoop() {
    while (running) {
        if (escapePressed())
            running = false;
        else
            running = !glfwWindowShouldClose(demoWindow);
        drawFrame();
    }
}

void shutdownDemo() {
    stopMusic();
    // What the score loaded goes while its context still exists, in reverse order.
    releaseDemo();
    closeDisplay();
    glfwTerminate();
    demoWindow = nullptr;
}
