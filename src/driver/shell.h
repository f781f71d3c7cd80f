// The demo shell: window, fixed view, frame loop, clock values and the
// frames-per-second title. Needs GLFW; everything runs on the main thread.
#pragma once

#include "driver/display.h"

#include <cstdint>
#include <string>

struct GLFWwindow;

// Shell state.
extern bool running;        // the frame loop goes on while true
extern float demoStartTime; // clock (s) right after the music started, minus --start
extern float lastFrameTime; // clock (s) of the previous frame, advanced by dt
extern int frameCount;      // frames since the title was last set
extern float lastTitleTime; // clock (s) at the last title update

struct ShellOptions {
    DisplayOptions display; // full screen or a window, the monitor, the scaling
    double startTime = 0.0; // demo time (s) to begin at
    bool seeded = false;    // seed given on the command line
    std::uint32_t seed = 0;
};

extern GLFWwindow* demoWindow;

// Hooks a test may replace; by default the Escape key and the real score.
extern bool (*escapePressed)();
extern void (*scheduleFrame)(float t, float dt);
extern void (*loadScore)();

// Opens the window (display.h) and sets the view, seeds the generator, loads the score.
// False (after one line on standard error) when the window cannot be opened.
bool initDemo(const ShellOptions& options);
// The fixed orthographic view -4..4 x -3..3, model-view identity, as start-up
// leaves it; a seek sets it again, since the credits leave their own behind.
void setFixedView();
float frameStep();
void drawFrame();
void updateFrameRate();
void frameLoop();
// Stops the music, releases the score (releaseDemo) and closes the window library.
void shutdownDemo();
