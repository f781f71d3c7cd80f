// The window, its icon, the picture's framebuffer and the scaling blit onto the
// window, and the end when the X server goes away (display_lost.h).
#define GL_GLEXT_PROTOTYPES 1
#include "driver/live/display.h"

#include "driver/live/display_lost.h"
#include "driver/live/live_state.h"
#include "graphics/texture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <memory>

namespace canopy {

namespace {

canopy::DisplayState& d = canopy::live.display;

// The window's icon from an RGBA PNG (the one canopy-assets draws). A file that
// is not there or not RGBA leaves the window without one: nothing to say about it.
void setWindowIcon(GLFWwindow* window, const std::string& file) {
    if (file.empty())
        return;
    int width = 0, height = 0, components = 0;
    std::unique_ptr<unsigned char[]> pixels(
        Texture::load(file.c_str(), &width, &height, &components));
    if (!pixels || components != 4)
        return;
    GLFWimage image{width, height, pixels.get()};
    glfwSetWindowIcon(window, 1, &image);
    // Some platforms (Wayland) have no window icons: their complaint is no error of ours.
    canopy::live.lastGlfwError.clear();
}

void releasePicture() {
    if (d.picture)
        glDeleteFramebuffers(1, &d.picture);
    if (d.colour)
        glDeleteRenderbuffers(1, &d.colour);
    if (d.depth)
        glDeleteRenderbuffers(1, &d.depth);
    d.picture = d.colour = d.depth = 0;
}

// RGBA8 colour and a 16-bit depth buffer, as the recording's framebuffer has, so
// the live picture and a recorded one are drawn alike.
void sizePicture(PictureSize size) {
    glBindRenderbuffer(GL_RENDERBUFFER, d.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width, size.height);
    glBindRenderbuffer(GL_RENDERBUFFER, d.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size.width, size.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    d.pictureSize = size;
}

bool createPicture(PictureSize size) {
    glGenRenderbuffers(1, &d.colour);
    glGenRenderbuffers(1, &d.depth);
    sizePicture(size);
    glGenFramebuffers(1, &d.picture);
    glBindFramebuffer(GL_FRAMEBUFFER, d.picture);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        releasePicture();
        return false;
    }
    return true;
}

// The picture's size for a framebuffer of the window: 800 x 600, or under
// --native its 4:3 box, as large as the renderer draws. A minimised window keeps
// the picture it had.
PictureSize wantedPicture(int fbWidth, int fbHeight) {
    if (!d.chosen.native)
        return {kPictureWidth, kPictureHeight};
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    const PictureBox box =
        fitPicture(std::min(fbWidth, largest), std::min(fbHeight, largest), kWindowSteps);
    if (box.width <= 0)
        return d.pictureSize;
    return {box.width, box.height};
}

// GL 3.0, or the extension that brought framebuffer objects to older versions.
bool hasFramebufferObjects() {
    return glfwGetProcAddress("glBlitFramebuffer") &&
           (glfwExtensionSupported("GL_ARB_framebuffer_object") ||
            (glGetString(GL_VERSION) && glGetString(GL_VERSION)[0] >= '3'));
}

} // namespace

PictureBox letterbox(int fbWidth, int fbHeight) {
    // A minimised window has no pixels: the box stays the whole picture's.
    if (fbWidth <= 0 || fbHeight <= 0)
        return {0, 0, kPictureWidth, kPictureHeight};
    return fitPicture(fbWidth, fbHeight, kWindowSteps);
}

int countMonitors() {
    if (!glfwInit())
        return 0;
    int count = 0;
    glfwGetMonitors(&count);
    return count;
}

bool openDisplay(const DisplayOptions& options, GLFWwindow*& opened, std::string& error) {
    if (!glfwInit()) {
        error = "cannot start the window library";
        return false;
    }
    endOnLostDisplay();
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    d.chosen = options;
    d.monitor = options.monitor >= 0 && options.monitor < count ? monitors[options.monitor]
                                                                : glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = d.monitor ? glfwGetVideoMode(d.monitor) : nullptr;
    const bool fullScreen = !options.windowed && mode;

    glfwDefaultWindowHints();
    // The depth buffer and the alpha the score draws with are the picture's; the
    // window only shows it.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    // A full screen beside other monitors stays up when the focus leaves it.
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    if (fullScreen) {
        // Asking for the mode the monitor already has is what keeps it unchanged.
        glfwWindowHint(GLFW_RED_BITS, mode->redBits);
        glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
        glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
        glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
        d.window = glfwCreateWindow(mode->width, mode->height, "Canopy", d.monitor, nullptr);
    } else {
        d.window =
            glfwCreateWindow(options.windowWidth, options.windowHeight, "Canopy", nullptr, nullptr);
    }
    if (!d.window) {
        error = "cannot open the window";
        return false;
    }
    setWindowIcon(d.window, options.iconFile);
    // Leaving full screen puts the window in the middle of its monitor.
    if (mode) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(d.monitor, &mx, &my);
        d.windowX = mx + std::max(0, (mode->width - options.windowWidth) / 2);
        d.windowY = my + std::max(0, (mode->height - options.windowHeight) / 2);
    }
    glfwMakeContextCurrent(d.window);
    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(d.window, &fbWidth, &fbHeight);
    d.pictureSize = {kPictureWidth, kPictureHeight};
    if (!hasFramebufferObjects() || !createPicture(wantedPicture(fbWidth, fbHeight))) {
        error = "the window's OpenGL cannot draw into a framebuffer object";
        glfwDestroyWindow(d.window);
        d.window = nullptr;
        return false;
    }
    bindPicture();
    opened = d.window;
    return true;
}

void bindPicture() {
    glBindFramebuffer(GL_FRAMEBUFFER, d.picture);
    glViewport(0, 0, d.pictureSize.width, d.pictureSize.height);
}

PictureSize pictureSize() {
    return d.pictureSize;
}

void presentPicture() {
    int w = 0, h = 0;
    glfwGetFramebufferSize(d.window, &w, &h);
    d.pictureBox = letterbox(w, h);

    // Clearing and blitting obey the scissor test and the colour mask: both off
    // for this, then put back as the score left them.
    GLfloat clear[4];
    GLboolean mask[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.picture);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlitFramebuffer(0, 0, d.pictureSize.width, d.pictureSize.height, d.pictureBox.x,
                      d.pictureBox.y, d.pictureBox.x + d.pictureBox.width,
                      d.pictureBox.y + d.pictureBox.height, GL_COLOR_BUFFER_BIT,
                      d.chosen.pixelated ? GL_NEAREST : GL_LINEAR);

    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // The next frame is drawn at the window's new size: the picture follows a
    // resize or a switch to full screen one frame later.
    const PictureSize wanted = wantedPicture(w, h);
    if (wanted != d.pictureSize)
        sizePicture(wanted);
    glBindFramebuffer(GL_FRAMEBUFFER, d.picture);
}

PictureBox bindWindow() {
    int w = 0, h = 0;
    glfwGetFramebufferSize(d.window, &w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    return {0, 0, w, h};
}

void setSwapInterval(int refreshes) {
    glfwSwapInterval(refreshes);
    d.swapInterval = refreshes;
}

int swapInterval() {
    return d.swapInterval;
}

void setPixelated(bool pixelated) {
    d.chosen.pixelated = pixelated;
}

void toggleFullScreen() {
    if (!d.window)
        return;
    if (glfwGetWindowMonitor(d.window)) {
        glfwSetWindowMonitor(d.window, nullptr, d.windowX, d.windowY, d.chosen.windowWidth,
                             d.chosen.windowHeight, 0);
        return;
    }
    const GLFWvidmode* mode = d.monitor ? glfwGetVideoMode(d.monitor) : nullptr;
    if (!mode)
        return;
    glfwGetWindowPos(d.window, &d.windowX, &d.windowY);
    glfwGetWindowSize(d.window, &d.chosen.windowWidth, &d.chosen.windowHeight);
    glfwSetWindowMonitor(d.window, d.monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

bool displayIsFullScreen() {
    return d.window && glfwGetWindowMonitor(d.window);
}

PictureBox shownBox() {
    return d.pictureBox;
}

void closeDisplay() {
    if (d.window && glfwGetCurrentContext() == d.window) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        releasePicture();
    }
    d.picture = d.colour = d.depth = 0;
    d.pictureSize = {kPictureWidth, kPictureHeight};
    d.window = nullptr;
    d.monitor = nullptr;
    d.pictureBox = {0, 0, kPictureWidth, kPictureHeight};
}

} // namespace canopy
