// The demo shell: start-up, the frame loop on the clock, the title readout and
// shutdown. Needs GLFW; everything runs on the main thread.
#include "driver/shell.h"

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

constexpr int kViewWidth = 800;  // pixels
constexpr int kViewHeight = 600; // pixels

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

bool framebufferIsViewSize() {
    int w = 0, h = 0;
    glfwGetFramebufferSize(demoWindow, &w, &h);
    return w == kViewWidth && h == kViewHeight;
}

} // namespace

bool (*escapePressed)() = escapeKeyDown;
void (*scheduleFrame)(float t, float dt) = runSchedule;
void (*loadScore)() = loadDemo;

Viewport letterbox(int fbWidth, int fbHeight) {
    if (fbWidth <= 0 || fbHeight <= 0)
        return {0, 0, kViewWidth, kViewHeight};
    // The largest 4:3 box that fits, centred; a width in steps of 4 keeps the
    // ratio exact in whole pixels.
    int width = std::min(fbWidth, fbHeight * 4 / 3) / 4 * 4;
    int height = width * 3 / 4;
    return {(fbWidth - width) / 2, (fbHeight - height) / 2, width, height};
}

bool initDemo(const ShellOptions& options) {
    glfwSetErrorCallback(rememberGlfwError);
    if (!glfwInit()) {
        canopy::report("cannot start the window library: %s", lastGlfwError.c_str());
        return false;
    }
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWmonitor* monitor = options.windowed ? nullptr : glfwGetPrimaryMonitor();
    demoWindow = glfwCreateWindow(kViewWidth, kViewHeight, "Canopy", monitor, nullptr);
    if (!demoWindow) {
        canopy::report("cannot open the window: %s", lastGlfwError.c_str());
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(demoWindow);
    installKeys(demoWindow);

    glViewport(0, 0, kViewWidth, kViewHeight);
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

    // A framebuffer of another size (a resized window, a full-screen mode the
    // screen could not switch to) shows the 4:3 picture whole, with black bars.
    bool boxed = !framebufferIsViewSize();
    Viewport v = {0, 0, kViewWidth, kViewHeight};
    if (boxed) {
        int w = 0, h = 0;
        glfwGetFramebufferSize(demoWindow, &w, &h);
        v = letterbox(w, h);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glViewport(v.x, v.y, v.width, v.height);
        glScissor(v.x, v.y, v.width, v.height);
        glEnable(GL_SCISSOR_TEST);
    } else {
        glViewport(0, 0, kViewWidth, kViewHeight);
    }

    // While paused the score runs once, at the pause, and that frame stands still.
    if (demoPaused() && stillFrameKept()) {
        drawStillFrame();
    } else {
        scheduleFrame(t, dt);
        if (demoPaused())
            keepStillFrame();
    }

    if (boxed)
        glDisable(GL_SCISSOR_TEST);
    if (overlayShown())
        drawOverlay(readOverlay(t), v);
    takeRequestedScreenshot(t, v);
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
    glfwTerminate();
    demoWindow = nullptr;
}
