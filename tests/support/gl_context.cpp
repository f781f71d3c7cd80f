// Hidden GLFW window for GL tests.
#include "support/gl_context.h"

#include "support/png_io.h"

#include "facts/picture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace canopy_test {

using namespace canopy::picture;

// Gives GL tests one hidden window per process, a known starting state and ways to read the result
// back. The window is created on the first call and its context made current on each later one;
// the other GL functions act on whatever context is current, and resetGlState selects this one
// itself. Pixel reads take the bound read framebuffer, or the back buffer when none is bound, and
// saveFramePng builds on the same readback.
GLFWwindow* glWindow() {
    static GLFWwindow* window = nullptr;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed start is not retried: later calls only report the
        // failure again.
        tried = true;
        if (glfwInit()) {
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
            glfwWindowHint(GLFW_DEPTH_BITS, 16);
            glfwWindowHint(GLFW_STENCIL_BITS, 0);
            window = glfwCreateWindow(kWidth, kHeight, "canopy-test", nullptr, nullptr);
        }
    }
    if (!window) {
        ADD_FAILURE() << "no OpenGL window: run the tests under xvfb-run";
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    return window;
}

void resetGlState() {
    glWindow();
    while (glGetError() != GL_NO_ERROR) {
    }
    glViewport(0, 0, kWidth, kHeight);
    // A scissor box left on would confine the glClear at the end to its rectangle.
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(kViewLeft, kViewRight, kViewBottom, kViewTop, kViewNear, kViewFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_ONE, GL_ZERO);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor4f(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {
// The back buffer of a window; a bound framebuffer object (the shell's picture,
// the offscreen target) is read through its own colour attachment.
void readFromBackBuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    // GL_BACK names a buffer of the window only; with a framebuffer object bound, glReadBuffer
    // would raise GL_INVALID_OPERATION.
    if (bound == 0)
        glReadBuffer(GL_BACK);
}
} // namespace

std::vector<std::uint8_t> readPixels(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glFinish();
    readFromBackBuffer();
    // Keeps rows tightly packed to match the vector's size: an alignment of 8 would pad odd widths
    // and write past its end. The setting stays at 1, and fixedFunctionState records it, so a
    // readback between two snapshots can make them differ.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba pixelAt(int x, int y) {
    std::uint8_t p[4] = {};
    glFinish();
    readFromBackBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

bool waitForFramebufferSize(GLFWwindow* window, int width, int height) {
    // 200 rounds of 10 ms make the 2 s limit; a window already at the right size returns without
    // sleeping.
    for (int i = 0; i < 200; ++i) {
        glfwPollEvents();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        if (w == width && h == height)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// x = 0 gives 4 / 8 * 800 = 400; the right edge, x = 4, gives 800, one past the last column.
int viewToPixelX(float x) {
    return static_cast<int>((x - kViewLeft) / (kViewRight - kViewLeft) * kWidth);
}
// Counts up from the bottom as pixelAt does: y = 1.5 gives 4.5 / 6 * 600 = 450.
int viewToPixelY(float y) {
    return static_cast<int>((y - kViewBottom) / (kViewTop - kViewBottom) * kHeight);
}

// Values are appended in a fixed order, so two snapshots compare element by element; a double
// holds each float and 32-bit integer exactly.
std::vector<double> fixedFunctionState() {
    std::vector<double> s;
    auto floats = [&s](GLenum name, int n) {
        GLfloat v[16] = {};
        glGetFloatv(name, v);
        s.insert(s.end(), v, v + n);
    };
    auto ints = [&s](GLenum name, int n) {
        // Room for four values, the most any query below returns; a longer one needs a larger
        // array.
        GLint v[4] = {};
        glGetIntegerv(name, v);
        s.insert(s.end(), v, v + n);
    };
    floats(GL_PROJECTION_MATRIX, 16);
    floats(GL_MODELVIEW_MATRIX, 16);
    floats(GL_CURRENT_COLOR, 4);
    floats(GL_COLOR_CLEAR_VALUE, 4);
    floats(GL_LINE_WIDTH, 1);
    ints(GL_MATRIX_MODE, 1);
    ints(GL_VIEWPORT, 4);
    ints(GL_SCISSOR_BOX, 4);
    ints(GL_BLEND_SRC, 1);
    ints(GL_BLEND_DST, 1);
    ints(GL_COLOR_WRITEMASK, 4);
    ints(GL_TEXTURE_BINDING_2D, 1);
    ints(GL_POLYGON_MODE, 2);
    ints(GL_DRAW_FRAMEBUFFER_BINDING, 1);
    ints(GL_READ_FRAMEBUFFER_BINDING, 1);
    ints(GL_PACK_ALIGNMENT, 1);
    ints(GL_UNPACK_ALIGNMENT, 1);
    // The depths reveal an unmatched push or pop even when the top matrices are equal.
    ints(GL_MODELVIEW_STACK_DEPTH, 1);
    ints(GL_PROJECTION_STACK_DEPTH, 1);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    s.push_back(env);
    for (GLenum cap :
         {GL_BLEND, GL_TEXTURE_2D, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_LIGHTING, GL_FOG,
          GL_CULL_FACE, GL_ALPHA_TEST, GL_LINE_SMOOTH, GL_TEXTURE_GEN_S, GL_COLOR_LOGIC_OP})
        s.push_back(glIsEnabled(cap));
    return s;
}

bool saveFramePng(const std::string& path, int width, int height) {
    const std::vector<std::uint8_t> rgba = readPixels(width, height);
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) // the GL's rows are bottom first, a file's top first
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(height - 1 - y) * width + x) * 3 + c] =
                    rgba[(static_cast<size_t>(y) * width + x) * 4 + c];
    return writePng(path, width, height, 3, rgb);
}

} // namespace canopy_test
