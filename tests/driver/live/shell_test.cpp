// The shell's frame loop, clock values, title readout and letterbox, with the
// clock pinned by the test, the score started on a small fixture folder and its
// frames replaced by a recorder.
#include "driver/live/display.h"
#include "driver/live/keys.h"
#include "driver/live/overlay.h"
#include "driver/live/paused_rest.h"
#include "driver/live/shell.h"
#include "driver/live/transport.h"
#include "driver/score/demo_time.h"
#include "platform/clock.h"
#include "support/effect_fixture.h"
#include "support/private_x_server.h"
#include "support/scoped_env.h"
#include "support/state_guard.h"
#include "support/x11_keys.h"
#include "support/x11_title.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Frame {
    float t;
    float dt;
};

std::vector<Frame> frames;
int escapeAfterFrames = -1;      // Escape reads as pressed once this many frames were drawn
int closeDuringFrame = -1;       // the recorder closes the window while drawing this frame
std::vector<double> clockScript; // clock reading for each frame, consumed in order

void recordFrame(float t, float dt) {
    frames.push_back({t, dt});
    if (static_cast<int>(frames.size()) == closeDuringFrame)
        glfwSetWindowShouldClose(canopy::demoWindow(), GLFW_TRUE);
}

bool scriptedEscape() {
    return escapeAfterFrames >= 0 && static_cast<int>(frames.size()) >= escapeAfterFrames;
}

// A windowed shell on the fixture data, without sound, on the manual clock, its
// frames recorded and Escape scripted.
canopy::ShellOptions recordedShell() {
    canopy::ShellOptions options;
    options.display.windowed = true;
    options.seeded = true;
    options.seed = 1;
    options.score.startMusic = [](const char*) { return false; };
    options.score.clock = canopy::manualClock;
    options.shell.escapePressed = scriptedEscape;
    options.shell.frame = recordFrame;
    return options;
}

class Shell : public ::testing::Test {
  protected:
    void SetUp() override {
        frames.clear();
        escapeAfterFrames = -1;
        closeDuringFrame = -1;
        canopy::setManualClock(0.0);
        ASSERT_TRUE(initDemo(recordedShell())) << "needs a display: run under xvfb-run";
    }
    canopy_test::StateGuard guard_;
    canopy_test::WorkingDirectory data_{canopy_test::makeFixtureData("shell")};
};

std::string windowTitle() {
    return canopy_test::readWindowTitle(canopy::demoWindow());
}

} // namespace

TEST_F(Shell, EscapeStillDrawsTheFrameItWasSeenIn) {
    escapeAfterFrames = 2;
    canopy::frameLoop();
    // Frames 1 and 2 run normally; the third iteration sees Escape, draws, and ends.
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_FALSE(running);
}

TEST_F(Shell, EscapeTappedBetweenTwoFramesStillEndsTheLoop) {
    // Press and release both reach the window before the poll that ends frame 2,
    // so the key reads "up" at every later frame; the press is seen all the same.
    canopy::live.seams.escapePressed = nullptr; // the shell's own Escape test
    canopy::live.seams.frame = [](float t, float dt) {
        recordFrame(t, dt);
        if (frames.size() == 2) {
            EXPECT_TRUE(canopy_test::sendKeyEvent(canopy::demoWindow(), "Escape", true));
            EXPECT_TRUE(canopy_test::sendKeyEvent(canopy::demoWindow(), "Escape", false));
        }
        if (frames.size() == 60) // a missed tap would run on: stop it here
            glfwSetWindowShouldClose(canopy::demoWindow(), GLFW_TRUE);
    };
    canopy::frameLoop();
    EXPECT_EQ(glfwGetKey(canopy::demoWindow(), GLFW_KEY_ESCAPE), GLFW_RELEASE);
    EXPECT_EQ(frames.size(), 3u);
}

TEST_F(Shell, ClosedWindowStillDrawsOneMoreFrame) {
    closeDuringFrame = 2;
    canopy::frameLoop();
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_FALSE(running);
}

TEST_F(Shell, RunningFalseFromTheScoreEndsAfterThatFrame) {
    canopy::live.seams.frame = [](float t, float dt) {
        recordFrame(t, dt);
        if (frames.size() == 4)
            running = false;
    };
    canopy::frameLoop();
    EXPECT_EQ(frames.size(), 4u);
}

TEST_F(Shell, StartUpLeavesTheFixedViewAndBlackClear) {
    // glOrtho(-4, 4, -3, 3, -1, 1): x and y scaled by 1/4 and 1/3, z by -1.
    const GLfloat ortho[16] = {0.25f, 0, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection[i], ortho[i]) << "element " << i;
    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(modelView[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (GLfloat c : clear)
        EXPECT_EQ(c, 0.0f);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
}

TEST_F(Shell, FirstStepIsTheWholeClockReadingThenOrdinaryGaps) {
    // initDemo took demo time 0 at clock 0; start-up "took" 5 s.
    canopy::setManualClock(5.0);
    drawFrame();
    canopy::setManualClock(5.016);
    drawFrame();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FLOAT_EQ(frames[0].dt, 5.0f);
    EXPECT_FLOAT_EQ(frames[0].t, 5.0f);
    EXPECT_NEAR(frames[1].dt, 0.016f, 1e-6);
    EXPECT_FLOAT_EQ(lastFrameTime, 5.016f);
}

TEST_F(Shell, DemoTimeCountsFromTheStartOption) {
    shutdownDemo();
    canopy::ShellOptions options = recordedShell();
    options.startTime = 170.0;
    canopy::setManualClock(2.0);
    ASSERT_TRUE(initDemo(options));
    canopy::setManualClock(2.5);
    drawFrame();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0].t, 170.5f);
}

TEST_F(Shell, TitleShowsFramesCountedOnceMoreThanASecondPassed) {
    std::string before = windowTitle();
    for (double now : {0.25, 0.5, 0.75, 1.0}) {
        canopy::setManualClock(now);
        drawFrame();
    }
    // Exactly 1 s after the last update is not "more than" a second.
    EXPECT_EQ(windowTitle(), before);
    EXPECT_EQ(frameCount, 4);
    canopy::setManualClock(1.001);
    drawFrame();
    EXPECT_EQ(windowTitle(), "5");
    EXPECT_EQ(frameCount, 0);
    EXPECT_FLOAT_EQ(lastTitleTime, 1.001f);
    canopy::setManualClock(2.0);
    drawFrame();
    EXPECT_EQ(windowTitle(), "5");
    canopy::setManualClock(2.002);
    drawFrame();
    EXPECT_EQ(windowTitle(), "2");
}

namespace {

// The real loop on the monotonic clock, paused from the start, for `seconds` of
// wall time from its first turn; `during(elapsed)` runs at each turn of the loop. Returns the
// frames drawn and counts the loop's turns.
struct Rested {
    long long frames = 0;
    long long settled = 0; // drawn after the first kSettle seconds
    int turns = 0;
};
constexpr double kSettle = 0.3; // the window's first exposure may ask for one more frame
Rested runPaused(double seconds, const std::function<void(double)>& during = nullptr) {
    if (canopy::demoWindow())
        shutdownDemo();
    canopy::ShellOptions options = recordedShell();
    options.score.clock = nullptr; // the monotonic clock: the readouts' second is real
    static std::chrono::steady_clock::time_point begun;
    static double length = 0;
    static std::function<void(double)> each;
    static int turns = 0;
    static long long atSettle = -1;
    atSettle = -1;
    begun = std::chrono::steady_clock::now();
    length = seconds;
    each = during;
    turns = 0;
    options.shell.escapePressed = [] {
        if (++turns == 1)
            begun = std::chrono::steady_clock::now(); // the loop's start, not the set-up's
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        if (atSettle < 0 && elapsed >= kSettle)
            atSettle = canopy::live.rest.framesShown;
        if (each)
            each(elapsed);
        return elapsed >= length;
    };
    EXPECT_TRUE(initDemo(options));
    canopy::pauseDemo(true);
    const long long before = canopy::live.rest.framesShown;
    canopy::frameLoop();
    return {canopy::live.rest.framesShown - before, canopy::live.rest.framesShown - atSettle,
            turns};
}

// On a server of its own: a window of a test beside it would uncover this one
// and ask for frames.
class PausedShell : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        env_.set("DISPLAY", server_.display());
        frames.clear();
        escapeAfterFrames = -1;
        closeDuringFrame = -1;
    }
    canopy_test::PrivateXServer server_{"800x600x24"};
    canopy_test::ScopedEnv env_;
    canopy_test::StateGuard guard_;
    canopy_test::WorkingDirectory data_{canopy_test::makeFixtureData("paused-shell")};
};

} // namespace

// Paused, the loop sleeps in the event wait: the frame at the pause, then none
// for a second and more without input, and the last one as it ends; the loop
// turns a few times a second (the watch's poll), never spinning.
TEST_F(PausedShell, WithoutInputDrawsNoFrameForASecond) {
    const Rested idle = runPaused(kSettle + 1.2);
    EXPECT_EQ(idle.settled, 1) << "none for 1.2 s, then the last";
    EXPECT_GE(idle.frames, 2) << "the paused frame and the last";
    EXPECT_LE(idle.frames, 3);
    EXPECT_LE(idle.turns, (kSettle + 1.2) / canopy::kRestPollSeconds + 4) << "it waits, not spins";
    EXPECT_GE(idle.turns, 3);
}

// What changes the paused picture draws it again, once: a key, a resize, the
// overlay's readouts once a second, the notice as it shows and as it ends.
TEST_F(PausedShell, DrawsWhenSomethingChanges) {
    static bool pressed = false, resized = false, noticed = false;
    pressed = resized = noticed = false;
    const Rested key = runPaused(1.0, [](double elapsed) {
        if (elapsed > 0.5 && !pressed) {
            pressed = true;
            canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_M, 0, GLFW_PRESS, 0); // mute
        }
    });
    EXPECT_EQ(key.settled, 2) << "the key, the last";

    const Rested resize = runPaused(1.0, [](double elapsed) {
        if (elapsed > 0.5 && !resized) {
            resized = true;
            glfwSetWindowSize(canopy::demoWindow(), 640, 480);
        }
    });
    EXPECT_GE(resize.settled, 2) << "the new size, the last";
    EXPECT_LE(resize.settled, 3) << "the window system may ask once more";

    // The mute's notice shows at once and is gone a second later: two frames.
    const Rested notice = runPaused(2.2, [](double elapsed) {
        if (elapsed > 0.5 && !noticed) {
            noticed = true;
            canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_M, 0, GLFW_PRESS, 0);
        }
    });
    EXPECT_EQ(notice.settled, 3) << "the notice, its end, the last";

    canopy::showOverlay(true);
    const Rested overlay = runPaused(2.6);
    canopy::showOverlay(false);
    EXPECT_GE(overlay.settled, 2) << "a readout each second, the last";
    EXPECT_LE(overlay.settled, 4);
}

// --vsync asks for one refresh a swap, and the picture's lead counts it; the
// default draws as fast as it can. (Xvfb's GLX has no swap control to read back:
// what was asked is what the shell kept.)
TEST_F(Shell, VsyncSetsTheSwapIntervalAndTheLeadCountsARefresh) {
    EXPECT_EQ(canopy::swapInterval(), 0);
    canopy::PictureLead plain = canopy::live.pictureLead;
    shutdownDemo();
    canopy::ShellOptions options = recordedShell();
    options.vsync = true;
    ASSERT_TRUE(initDemo(options));
    EXPECT_EQ(canopy::swapInterval(), 1);
    canopy::PictureLead synced = canopy::live.pictureLead;
    for (int i = 0; i < 10; ++i) {
        plain.addFrame(i / 60.0, i / 60.0 + 0.004);
        synced.addFrame(i / 60.0, i / 60.0 + 0.004);
    }
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    const double refresh = 1.0 / (mode && mode->refreshRate > 0 ? mode->refreshRate : 60);
    EXPECT_NEAR(synced.lead() - plain.lead(), refresh, 1e-9);
}

TEST(Letterbox, KeepsTheWholePictureCentred) {
    struct Case {
        int w, h;
        canopy::PictureBox expected;
    } cases[] = {
        {800, 600, {0, 0, 800, 600}},
        {1920, 1080, {240, 0, 1440, 1080}}, // wide screen: bars left and right
        {1280, 1024, {0, 32, 1280, 960}},   // tall screen: bars top and bottom
        {1024, 768, {0, 0, 1024, 768}},
        {801, 600, {0, 0, 800, 600}},
        {1001, 2000, {0, 625, 1000, 750}},
        {0, 0, {0, 0, 800, 600}}, // minimised window
    };
    for (const auto& c : cases) {
        canopy::PictureBox v = canopy::letterbox(c.w, c.h);
        EXPECT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(v.height, c.expected.height) << c.w << "x" << c.h;
        if (c.w > 0) {
            EXPECT_EQ(v.width * 3, v.height * 4);
        }
    }
}
