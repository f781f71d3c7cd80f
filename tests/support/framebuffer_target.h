// A framebuffer of its own for a test that draws in window pixels at any size
// (the test context's window is 800 x 600): bound and cleared to black while it
// lives, then unbound and the window's viewport given back. Header only; needs
// the GL prototypes the test programs are built with (GL_GLEXT_PROTOTYPES).
#pragma once

#include "facts/picture.h"
#include "support/gl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace canopy_test {

class FramebufferTarget {
  public:
    FramebufferTarget(int width, int height) : width_(width), height_(height) {
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~FramebufferTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colour_);
        glViewport(0, 0, canopy::picture::kWidth, canopy::picture::kHeight);
    }
    FramebufferTarget(const FramebufferTarget&) = delete;
    FramebufferTarget& operator=(const FramebufferTarget&) = delete;

    GLuint id() const { return fbo_; }
    int width() const { return width_; }
    int height() const { return height_; }
    canopy::PictureBox box() const { return {0, 0, width_, height_}; }

    // RGBA of the whole target, rows bottom first, read while it is bound.
    std::vector<std::uint8_t> read() const { return readPixels(width_, height_); }

    // The pixel (x, y) counted from the top-left corner, whatever is bound.
    Rgba at(int x, int y) const {
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        std::uint8_t p[4] = {};
        glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
        return {p[0], p[1], p[2], p[3]};
    }

  private:
    int width_, height_;
    GLuint fbo_ = 0, colour_ = 0;
};

} // namespace canopy_test
