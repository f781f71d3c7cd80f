// The demo shell: window, frame loop, clock values and the frames-per-second
// title. Needs GLFW; everything runs on the main thread. The clock values the
// score shares are driver/score/demo_time.h; the project's state is live_state.h.
#pragma once

#include "driver/live/display.h"
#include "driver/live/live_state.h"
#include "driver/score/score_state.h"

#include <cstdint>

struct GLFWwindow;

namespace canopy {

struct ShellOptions {
    DisplayOptions display; // full screen or a window, the monitor, the scaling
    double startTime = 0.0; // demo time (s) to begin at
    bool seeded = false;    // seed given on the command line
    std::uint32_t seed = 0;
    bool safe = false;  // the photosensitivity guard
    bool vsync = false; // each swap waits for the display's refresh
    ScoreInputs score;  // what the score takes from outside
    ShellSeams shell;   // what the frame loop takes
};

// The window the shell opened, or null.
GLFWwindow* demoWindow();

// Draws frames until `running` ends: Escape, a closed window or the score's end.
void frameLoop();

} // namespace canopy

// Opens the window (display.h), then starts the score at the start time with the
// seed (the clock's when none was given): view, generator, resources, effects,
// music. False (after one line on standard error) when the window cannot be opened.
bool initDemo(const canopy::ShellOptions& options);
float frameStep();
void drawFrame();
void updateFrameRate();
// Stops the music, releases the score (releaseDemo), the still and the window,
// and ends the window library.
void shutdownDemo();
