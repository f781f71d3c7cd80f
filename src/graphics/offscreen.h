// Drawing with no window: an OpenGL compatibility context on EGL's surfaceless
// platform (Mesa), an offscreen framebuffer the size of the window (RGBA8 colour,
// 16-bit depth, as the window has) bound for drawing and reading, so the effects'
// copies from the frame buffer read it as they read the window; and a ring of pixel
// buffer objects that reads frames back without waiting for each one. Needs EGL
// and Mesa; no display, no X server.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace canopy {

// The largest framebuffer the current context draws into: its renderbuffers'
// and its viewport's limits, pixels (llvmpipe: 16384 x 16384).
struct PictureLimit {
    int width, height;
};
PictureLimit pictureLimit();

class OffscreenContext {
  public:
    OffscreenContext() = default;
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;
    ~OffscreenContext();

    // Creates the context, makes it current on this thread, and binds a
    // width x height framebuffer with the viewport over it. False with a one-line
    // problem in `error` (everything made so far released).
    bool create(int width, int height, std::string& error);

    // Makes the context current again (after another context was used).
    bool makeCurrent();

    // Gives the framebuffer width x height pixels (what it held is lost) and binds
    // it with the viewport over it. False with a one-line problem in `error` past
    // pictureLimit() or when the GL cannot make it; the context stays usable.
    bool resize(int width, int height, std::string& error);

    int width() const { return width_; }   // pixels
    int height() const { return height_; } // pixels

    // Reads the framebuffer now, waiting for drawing to finish: RGBA rows bottom
    // first. For tests and single shots; the recording uses PixelReadback.
    std::vector<std::uint8_t> readNow();

  private:
    void release();

    void* display_ = nullptr; // EGLDisplay
    void* context_ = nullptr; // EGLContext
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// A ring of pixel buffer objects: request() starts copying the current frame
// into the next buffer and returns at once; collect() hands back the oldest
// requested frame, by then usually long finished. Needs the OffscreenContext
// current; frames come back in the order they were requested.
class PixelReadback {
  public:
    PixelReadback() = default;
    PixelReadback(const PixelReadback&) = delete;
    PixelReadback& operator=(const PixelReadback&) = delete;
    ~PixelReadback();

    // `depth` buffers of width x height RGBA (two or more, so one fills while one
    // is read). False when the GL lacks pixel buffer objects.
    bool create(int width, int height, int depth, std::string& error);

    // Starts reading the framebuffer's current contents. Only when pending() < depth.
    void request();

    // Frames requested and not yet collected.
    int pending() const { return pending_; }
    bool full() const { return pending_ == static_cast<int>(buffers_.size()); }

    // Copies the oldest pending frame into `rgba` (width x height x 4 bytes, rows
    // bottom first). False when nothing is pending or the buffer cannot be mapped.
    bool collect(std::uint8_t* rgba);

  private:
    std::vector<GLuint> buffers_;
    std::vector<void*> fences_; // GLsync of each buffer's read
    int next_ = 0;              // buffer the next request fills
    int pending_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace canopy
