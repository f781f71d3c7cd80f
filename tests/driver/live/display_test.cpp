// The window and the picture's way onto it: the 800 x 600 picture scaled into
// the largest centred 4:3 box with black bars, linear or pixelated; under --native
// the picture at that box's own size, following a resize, the same pixels at
// 800 x 600 and F12 at its size; full screen at the monitor's own mode on a
// 1280 x 1024 screen of a private X server, and the F11 / Alt+Enter toggle.
// Pixels are read back from the window's framebuffer.
#include "driver/live/display.h"
#include "driver/live/keys.h"
#include "driver/live/screenshot.h"
#include "driver/live/shell.h"
#include "driver/score/schedule.h"
#include "platform/clock.h"
#include "support/effect_fixture.h"
#include "support/gl_context.h"
#include "support/png_io.h"
#include "support/private_x_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/state_guard.h"
#include "support/x11_title.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The picture the tests scale: red left half, blue right half, a green column at
// x 0 and a one-pixel black and white checkerboard in the 8 x 8 corner at the
// bottom left (for the filter).
void drawPattern() {
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    const struct {
        int x, y, w, h;
        float r, g, b;
    } boxes[] = {{0, 0, 400, 600, 1, 0, 0}, {400, 0, 400, 600, 0, 0, 1}, {0, 0, 1, 600, 0, 1, 0}};
    for (const auto& b : boxes) {
        glScissor(b.x, b.y, b.w, b.h);
        glClearColor(b.r, b.g, b.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            glScissor(x, y, 1, 1);
            const float v = (x + y) % 2 ? 1.0f : 0.0f;
            glClearColor(v, v, v, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
}

struct WindowPixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows bottom first
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

// The window's back buffer as presentPicture left it (before the swap).
WindowPixels readWindow() {
    WindowPixels p;
    glfwGetFramebufferSize(canopy::demoWindow(), &p.width, &p.height);
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.width, p.height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    canopy::bindPicture();
    return p;
}

WindowPixels showPattern() {
    canopy::bindPicture();
    drawPattern();
    canopy::presentPicture();
    glFinish();
    return readWindow();
}

bool isColour(const std::uint8_t* p, int r, int g, int b) {
    return p[0] == r && p[1] == g && p[2] == b;
}

bool waitForFramebuffer(int width, int height) {
    return canopy_test::waitForFramebufferSize(canopy::demoWindow(), width, height);
}

// Everything in the window outside `box` is black; inside, its left and right
// halves are the picture's red and blue, and its first column is the green one.
void expectBoxedPicture(const WindowPixels& w, const canopy::PictureBox& box) {
    int wrong = 0;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const bool inside =
                x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            if (!inside && !isColour(w.at(x, y), 0, 0, 0))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "pixels of the bars that are not black";
    const int midY = box.y + box.height / 2;
    EXPECT_TRUE(isColour(w.at(box.x + box.width / 4, midY), 255, 0, 0));
    EXPECT_TRUE(isColour(w.at(box.x + box.width * 3 / 4, midY), 0, 0, 255));
    EXPECT_GT(w.at(box.x, midY)[1], 100) << "the picture's first column starts the box";
    EXPECT_TRUE(isColour(w.at(box.x + box.width - 1, midY), 0, 0, 255)) << "and its last ends it";
}

// Every case on its own 1280 x 1024 screen, so that windows larger than the
// suite's 800 x 600 one and full screen are both real.
class Display : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        env_.set("DISPLAY", server_.display());
        canopy::setManualClock(0.0);
    }
    bool open(const canopy::DisplayOptions& display) {
        canopy::ShellOptions options;
        options.display = display;
        options.seeded = true;
        options.score.startMusic = [](const char*) { return false; };
        options.score.clock = canopy::manualClock;
        return initDemo(options);
    }
    canopy_test::PrivateXServer server_{"1280x1024x24"};
    canopy_test::ScopedEnv env_;
    canopy_test::StateGuard guard_;
    canopy_test::WorkingDirectory data_{canopy_test::makeFixtureData("display")};
};

TEST_F(Display, WindowShowsTheLargestCentredFourByThreeBoxWithBlackBars) {
    canopy::DisplayOptions d;
    d.windowed = true;
    struct Case {
        int w, h;
        canopy::PictureBox box;
    } cases[] = {
        {800, 600, {0, 0, 800, 600}},    // the picture's own size: copied 1:1
        {1000, 500, {168, 1, 664, 498}}, // wide: bars left and right
        {400, 600, {0, 150, 400, 300}},  // tall: bars above and below
        {1001, 751, {0, 0, 1000, 750}},  // a width in steps of 4 keeps 4:3 exact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        d.windowWidth = c.w;
        d.windowHeight = c.h;
        ASSERT_TRUE(open(d));
        ASSERT_TRUE(waitForFramebuffer(c.w, c.h));
        EXPECT_FALSE(canopy::displayIsFullScreen());
        WindowPixels w = showPattern();
        EXPECT_EQ(canopy::shownBox().x, c.box.x);
        EXPECT_EQ(canopy::shownBox().y, c.box.y);
        EXPECT_EQ(canopy::shownBox().width, c.box.width);
        EXPECT_EQ(canopy::shownBox().height, c.box.height);
        expectBoxedPicture(w, canopy::shownBox());
        if (c.w == 800) {
            // 1:1, so the checkerboard comes through untouched.
            EXPECT_TRUE(isColour(w.at(0, 0), 0, 0, 0));
            EXPECT_TRUE(isColour(w.at(1, 0), 255, 255, 255));
        }
        shutdownDemo();
    }
}

// The window carries the icon canopy-assets draws (the build stages it beside
// the programs): the X server holds its 256 x 256 texels, the middle one as in
// the file. No file, or one that is not there, leaves the window without one.
TEST_F(Display, TheWindowCarriesTheProgramsIcon) {
    const std::string icon = canopy_test::binDir() + "/icon/canopy.png";
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(canopy_test::readPngRgba(icon, width, height, rgba))
        << "build the stage-data target";
    struct Case {
        std::string file;
        int size;
    } cases[] = {{icon, 256}, {"", 0}, {canopy_test::binDir() + "/icon/absent.png", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        canopy::DisplayOptions d;
        d.windowed = true;
        d.iconFile = c.file;
        ASSERT_TRUE(open(d));
        const canopy_test::WindowIcon shown = canopy_test::readWindowIcon(canopy::demoWindow());
        EXPECT_EQ(shown.width, c.size);
        EXPECT_EQ(shown.height, c.size);
        if (c.size) {
            const size_t middle = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_EQ(shown.middle[channel], rgba[middle + channel]) << channel;
        }
        shutdownDemo();
    }
}

// Enlarged 1.6 times, linear filtering blends the checkerboard into greys;
// --pixelated keeps every pixel pure black or white.
TEST_F(Display, PixelatedScalesWithoutBlending) {
    for (bool pixelated : {false, true}) {
        SCOPED_TRACE(pixelated ? "pixelated" : "linear");
        canopy::DisplayOptions d;
        d.windowed = true;
        d.windowWidth = 1280;
        d.windowHeight = 960;
        d.pixelated = pixelated;
        ASSERT_TRUE(open(d));
        ASSERT_TRUE(waitForFramebuffer(1280, 960));
        WindowPixels w = showPattern();
        int greys = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const std::uint8_t v = w.at(x, y)[0];
                greys += v != 0 && v != 255;
            }
        if (pixelated)
            EXPECT_EQ(greys, 0);
        else
            EXPECT_GT(greys, 20);
        shutdownDemo();
    }
}

// The picture as the score drew it: RGB rows bottom first, at its own size.
std::vector<std::uint8_t> readPicture() {
    canopy::bindPicture();
    const canopy::PictureSize size = canopy::pictureSize();
    std::vector<std::uint8_t> rgb(static_cast<size_t>(size.width) * size.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// The score's frame at t (the manual clock), drawn into the bound picture.
std::vector<std::uint8_t> scoreFrame(float t) {
    canopy::bindPicture();
    canopy::setManualClock(t);
    runSchedule(t, 1.0f / 60);
    glFinish();
    return readPicture();
}

// In an 800 x 600 window --native changes nothing: the score draws the same
// picture, pixel for pixel, at the same size.
TEST_F(Display, NativeAt800x600DrawsTheSamePixelsAsThePicture) {
    std::vector<std::uint8_t> frames[2];
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "native" : "800 x 600");
        canopy::DisplayOptions d;
        d.windowed = true;
        d.native = native;
        ASSERT_TRUE(open(d));
        ASSERT_TRUE(waitForFramebuffer(800, 600));
        EXPECT_EQ(canopy::pictureSize(), (canopy::PictureSize{800, 600}));
        scoreFrame(9.5f);
        frames[native] = scoreFrame(10.0f);
        canopy::presentPicture();
        EXPECT_EQ(canopy::pictureSize(), (canopy::PictureSize{800, 600}));
        shutdownDemo();
    }
    ASSERT_EQ(frames[0].size(), 800u * 600 * 3);
    EXPECT_TRUE(frames[0] == frames[1]);
    long lit = 0;
    for (std::uint8_t v : frames[0])
        lit += v > 40;
    EXPECT_GT(lit, 800 * 600 / 100) << "a blank frame proves nothing";
}

// Under --native the picture is the window's 4:3 box at full resolution: it
// opens at the window's box, a resize changes the picture's size for the next
// frame (the viewport over all of it, the blit 1:1), full screen takes the
// screen's box, and F12 saves the picture at its own size.
TEST_F(Display, NativeFollowsTheWindowsBoxFromTheNextFrame) {
    canopy::DisplayOptions d;
    d.windowed = true;
    d.native = true;
    d.windowWidth = 1000;
    d.windowHeight = 500;
    ASSERT_TRUE(open(d));
    ASSERT_TRUE(waitForFramebuffer(1000, 500));
    EXPECT_EQ(canopy::pictureSize(), (canopy::PictureSize{664, 498}));

    glfwSetWindowSize(canopy::demoWindow(), 1200, 900);
    ASSERT_TRUE(waitForFramebuffer(1200, 900));
    // This frame was drawn at the old size; the next one is drawn at the new.
    canopy::bindPicture();
    canopy::presentPicture();
    EXPECT_EQ(canopy::pictureSize(), (canopy::PictureSize{1200, 900}));
    canopy::bindPicture();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1200);
    EXPECT_EQ(viewport[3], 900);
    // The pattern's one-pixel checkerboard reaches the window untouched: the
    // picture is copied 1:1, not scaled.
    drawPattern();
    canopy::presentPicture();
    glFinish();
    WindowPixels w = readWindow();
    EXPECT_TRUE(isColour(w.at(0, 0), 0, 0, 0));
    EXPECT_TRUE(isColour(w.at(1, 0), 255, 255, 255));
    EXPECT_TRUE(isColour(w.at(0, 1), 255, 255, 255));
    EXPECT_TRUE(isColour(w.at(399, 300), 255, 0, 0)) << "the pattern's red ends at x 400";
    EXPECT_TRUE(isColour(w.at(400, 300), 0, 0, 255)) << "and its blue begins there";

    // F12 saves the picture at its own size.
    const std::string shots = canopy_test::tempDir("display_native_shots");
    canopy::setShotFolders(shots, std::filesystem::current_path().string());
    canopy::requestScreenshot();
    canopy::bindPicture();
    canopy::takeRequestedScreenshot(12.0f);
    int width = 0, height = 0;
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(
        canopy_test::readPngRgba(shots + "/" + canopy::screenshotName(12.0f), width, height, png));
    EXPECT_EQ(width, 1200);
    EXPECT_EQ(height, 900);

    // Full screen: the 1280 x 1024 screen's box, 1280 x 960.
    canopy::toggleFullScreen();
    ASSERT_TRUE(waitForFramebuffer(1280, 1024));
    canopy::presentPicture();
    EXPECT_EQ(canopy::pictureSize(), (canopy::PictureSize{1280, 960}));
    shutdownDemo();
}

TEST_F(Display, FullScreenTakesTheScreensOwnModeAndTogglesWithF11AndAltEnter) {
    ASSERT_TRUE(open(canopy::DisplayOptions{})) << "full screen is the default";
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    ASSERT_NE(monitor, nullptr);
    const GLFWvidmode before = *glfwGetVideoMode(monitor);
    EXPECT_EQ(before.width, 1280);
    EXPECT_EQ(before.height, 1024);
    EXPECT_TRUE(canopy::displayIsFullScreen());
    ASSERT_TRUE(waitForFramebuffer(1280, 1024));
    WindowPixels full = showPattern();
    EXPECT_EQ(canopy::shownBox().x, 0);
    EXPECT_EQ(canopy::shownBox().y, 32);
    EXPECT_EQ(canopy::shownBox().width, 1280);
    EXPECT_EQ(canopy::shownBox().height, 960);
    expectBoxedPicture(full, canopy::shownBox());
    const GLFWvidmode after = *glfwGetVideoMode(monitor);
    EXPECT_EQ(after.width, before.width) << "the screen's mode is unchanged";
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.refreshRate, before.refreshRate);

    // F11: an 800 x 600 window; Alt+Enter: full screen again; F11 once more.
    canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_F11, 0, GLFW_PRESS, 0);
    canopy::applyKeys();
    EXPECT_FALSE(canopy::displayIsFullScreen());
    ASSERT_TRUE(waitForFramebuffer(800, 600));
    expectBoxedPicture(showPattern(), {0, 0, 800, 600});

    canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
    canopy::applyKeys();
    EXPECT_FALSE(canopy::displayIsFullScreen()) << "Enter alone does nothing";
    canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_ENTER, 0, GLFW_PRESS, GLFW_MOD_ALT);
    canopy::applyKeys();
    EXPECT_TRUE(canopy::displayIsFullScreen());
    ASSERT_TRUE(waitForFramebuffer(1280, 1024));
    expectBoxedPicture(showPattern(), {0, 32, 1280, 960});
    EXPECT_EQ(glfwGetVideoMode(monitor)->width, 1280);

    canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_F11, 0, GLFW_PRESS, 0);
    canopy::applyKeys();
    EXPECT_FALSE(canopy::displayIsFullScreen());
    EXPECT_TRUE(waitForFramebuffer(800, 600));
    shutdownDemo();
}

// In full screen the cursor is hidden, and shows for a second after the mouse
// moves; in a window it always shows. f and a double-click toggle as F11 does;
// two clicks too far apart do not.
TEST_F(Display, CursorHidesInFullScreenAndFOrADoubleClickToggles) {
    ASSERT_TRUE(open(canopy::DisplayOptions{}));
    GLFWwindow* window = canopy::demoWindow();
    auto cursorAt = [window](double seconds) {
        canopy::setManualClock(seconds);
        canopy::updateCursor();
        return glfwGetInputMode(window, GLFW_CURSOR);
    };
    EXPECT_EQ(cursorAt(1.0), GLFW_CURSOR_HIDDEN);
    canopy::cursorMoveCallback(window, 10, 10);
    EXPECT_EQ(cursorAt(1.5), GLFW_CURSOR_NORMAL);
    EXPECT_EQ(cursorAt(1.99), GLFW_CURSOR_NORMAL);
    EXPECT_EQ(cursorAt(2.0), GLFW_CURSOR_HIDDEN);

    canopy::keyCallback(window, GLFW_KEY_F, 0, GLFW_PRESS, 0);
    canopy::applyKeys();
    EXPECT_FALSE(canopy::displayIsFullScreen());
    EXPECT_EQ(cursorAt(5.0), GLFW_CURSOR_NORMAL) << "a window keeps its cursor";

    auto clickAt = [window](double seconds) {
        canopy::setManualClock(seconds);
        canopy::mouseButtonCallback(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        canopy::mouseButtonCallback(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
        canopy::applyKeys();
    };
    clickAt(6.0);
    clickAt(6.5);
    EXPECT_FALSE(canopy::displayIsFullScreen()) << "0.5 s apart: two clicks";
    clickAt(6.75);
    EXPECT_TRUE(canopy::displayIsFullScreen()) << "0.25 s apart: a double-click";
    EXPECT_EQ(cursorAt(7.0), GLFW_CURSOR_HIDDEN);
    clickAt(7.1);
    EXPECT_TRUE(canopy::displayIsFullScreen()) << "a third click starts a new pair";
    shutdownDemo();
}

} // namespace
