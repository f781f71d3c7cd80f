// The demo shell: start-up, the frame loop on the clock, the title readout and
// shutdown, plus the command line that picks the window mode, start time, seed
// and data folder.
#include "driver/shell.h"

#include "driver/music.h"
#include "driver/record_command.h"
#include "driver/schedule.h"
#include "platform/clock.h"
#include "platform/random.h"

#include <CLI/CLI.hpp>
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

bool running = true;
float demoStartTime = 0.0f;
float lastFrameTime = 0.0f;
int frameCount = 0;
float lastTitleTime = 0.0f;

GLFWwindow* demoWindow = nullptr;

namespace {

constexpr int kViewWidth = 800;  // pixels
constexpr int kViewHeight = 600; // pixels

bool escapeKeyDown() {
    return glfwGetKey(demoWindow, GLFW_KEY_ESCAPE) == GLFW_PRESS;
}

std::string lastGlfwError;

void rememberGlfwError(int, const char* description) {
    lastGlfwError = description ? description : "unknown error";
}

// Clock reading narrowed to float, as every use of the clock is.
float clockNow() { return static_cast<float>(canopy::readClock()); }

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
        std::fprintf(stderr, "canopy: cannot start the window library: %s\n",
                     lastGlfwError.c_str());
        return false;
    }
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWmonitor* monitor = options.windowed ? nullptr : glfwGetPrimaryMonitor();
    demoWindow = glfwCreateWindow(kViewWidth, kViewHeight, "Canopy", monitor, nullptr);
    if (!demoWindow) {
        std::fprintf(stderr, "canopy: cannot open the window: %s\n", lastGlfwError.c_str());
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(demoWindow);

    glViewport(0, 0, kViewWidth, kViewHeight);
    glfwSwapInterval(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -3, 3, -1, 1);
    glMatrixMode(GL_MODELVIEW);

    if (options.seeded)
        canopy::srand(options.seed);
    else
        canopy::srand(static_cast<std::uint32_t>(
            static_cast<std::int64_t>(canopy::readClock() * 10000.0)));
    glClearColor(0, 0, 0, 0);

    setMusicStartOffset(options.startTime);
    loadScore();
    demoStartTime = static_cast<float>(canopy::readClock() - options.startTime);
    return true;
}

float frameStep() {
    float dt = clockNow() - lastFrameTime;
    lastFrameTime = lastFrameTime + dt;
    return dt;
}

void drawFrame() {
    float t = clockNow() - demoStartTime;
    float dt = frameStep();

    // A framebuffer of another size (a resized window, a full-screen mode the
    // screen could not switch to) shows the 4:3 picture whole, with black bars.
    bool boxed = !framebufferIsViewSize();
    if (boxed) {
        int w = 0, h = 0;
        glfwGetFramebufferSize(demoWindow, &w, &h);
        Viewport v = letterbox(w, h);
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

    scheduleFrame(t, dt);

    if (boxed)
        glDisable(GL_SCISSOR_TEST);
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
    glfwTerminate();
    demoWindow = nullptr;
}

namespace {

bool hasDataFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir / "data", ec);
}

// The folder that holds data/ and the music: --dir, else the working directory,
// else the executable's own folder.
std::filesystem::path chooseDataFolder(const std::string& dirOption) {
    if (!dirOption.empty())
        return dirOption;
    if (hasDataFolder("."))
        return ".";
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && hasDataFolder(exe.parent_path()))
        return exe.parent_path();
    return ".";
}

} // namespace

int runDemo(int argc, char** argv) {
    CLI::App app{"Canopy: a real-time audiovisual presentation", "canopy"};
    ShellOptions options;
    std::string dir;
    app.add_flag("--windowed", options.windowed, "Run in a window instead of full screen");
    app.add_option("--start", options.startTime, "Begin at this demo time (seconds)")
        ->check(CLI::Range(0.0, 1.0e6));
    app.add_option("--seed", options.seed, "Seed the random generator with N instead of the clock");
    app.add_option("--dir", dir, "Folder holding data/ and the music")
        ->check(CLI::ExistingDirectory);
    RecordCommand record;
    addRecordOptions(app, record);
    app.set_version_flag("--version", std::string("canopy ") + CANOPY_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    options.seeded = app.count("--seed") > 0;
    if (recordRequested(record)) {
        if (int status = prepareRecording(record, options))
            return status;
    }

    std::filesystem::path folder = chooseDataFolder(dir);
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "canopy: cannot enter the data folder \"%s\"\n", folder.c_str());
        return 1;
    }

    if (recordRequested(record))
        return runRecording(record);
    if (!initDemo(options))
        return 1;
    frameLoop();
    shutdownDemo();
    return 0;
}
