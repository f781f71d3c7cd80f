// The surfaceless EGL context, its framebuffer object, and the pixel buffer ring.
// The GL entry points newer than 1.1 come from eglGetProcAddress.
#include "graphics/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace canopy {
namespace {

// Entry points that both OffscreenContext and PixelReadback call through. The pointers are usable
// only once `loaded` is true, which loadGlFunctions sets when each one was found.
struct GlFunctions {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLMAPBUFFERRANGEPROC mapBufferRange = nullptr;
    PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;
    bool loaded = false;
};

// One table for the whole process: the first successful loadGlFunctions fills it and nothing
// clears it, so a second context reuses the same pointers. PixelReadback also takes `loaded` as
// its sign that a context has been set up.
GlFunctions gl;

// F is deduced from the struct member, so the untyped address gets that member's exact signature.
template <typename F> bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
    return f != nullptr;
}

bool loadGlFunctions() {
    if (gl.loaded)
        return true;
    // The chain stops at the first name not found and leaves `loaded` false, so a later call
    // starts again from the top.
    gl.loaded = load(gl.genFramebuffers, "glGenFramebuffers") &&
                load(gl.deleteFramebuffers, "glDeleteFramebuffers") &&
                load(gl.bindFramebuffer, "glBindFramebuffer") &&
                load(gl.genRenderbuffers, "glGenRenderbuffers") &&
                load(gl.deleteRenderbuffers, "glDeleteRenderbuffers") &&
                load(gl.bindRenderbuffer, "glBindRenderbuffer") &&
                load(gl.renderbufferStorage, "glRenderbufferStorage") &&
                load(gl.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
                load(gl.checkFramebufferStatus, "glCheckFramebufferStatus") &&
                load(gl.genBuffers, "glGenBuffers") && load(gl.deleteBuffers, "glDeleteBuffers") &&
                load(gl.bindBuffer, "glBindBuffer") && load(gl.bufferData, "glBufferData") &&
                load(gl.mapBufferRange, "glMapBufferRange") &&
                load(gl.unmapBuffer, "glUnmapBuffer") && load(gl.fenceSync, "glFenceSync") &&
                load(gl.clientWaitSync, "glClientWaitSync") && load(gl.deleteSync, "glDeleteSync");
    return gl.loaded;
}

// Matches whole names in a space-separated list, since a plain strstr would accept a prefix.
// Looking for "EGL_A" in "EGL_AB EGL_A", the first hit is followed by 'B' and rejected; the search
// resumes one character on and accepts the second, which ends at the terminator. A null list, as
// eglQueryString returns on failure, counts as having no extensions.
bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

// eglGetError also resets the stored error, so this must run once per failure and before
// release(), whose own EGL calls would replace the code.
std::string eglErrorText() {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string("EGL error ") + code;
}

} // namespace

// [SECTION] OffscreenContext

OffscreenContext::~OffscreenContext() {
    release();
}

// Undoes create from any stage it reached, and the zeroed members make a repeated call do nothing.
// GL objects go first because deleting them needs the context current; the context and display
// follow.
void OffscreenContext::release() {
    if (context_ && gl.loaded && makeCurrent()) {
        if (framebuffer_) {
            gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.deleteFramebuffers(1, &framebuffer_);
        }
        GLuint renderbuffers[2] = {colour_, depth_};
        // Names that are still 0 are silently ignored by glDeleteRenderbuffers, so a partly built
        // set needs no test.
        gl.deleteRenderbuffers(2, renderbuffers);
    }
    framebuffer_ = colour_ = depth_ = 0;
    width_ = height_ = 0;
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    if (display != EGL_NO_DISPLAY && display) {
        // EGL puts off destroying a context while it is current, so it is unbound first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_)
            eglDestroyContext(display, static_cast<EGLContext>(context_));
        eglTerminate(display);
    }
    display_ = nullptr;
    context_ = nullptr;
}

bool OffscreenContext::makeCurrent() {
    return context_ && eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE,
                                      EGL_NO_SURFACE, static_cast<EGLContext>(context_));
}

bool OffscreenContext::create(int width, int height, std::string& error) {
    // Lets create be called again on a live object: the old context goes before the new one is
    // made.
    release();
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") || !getPlatformDisplay) {
        error = "EGL has no surfaceless platform (Mesa's libegl-mesa0 is needed)";
        return false;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        error = "cannot start EGL's surfaceless platform: " + eglErrorText();
        return false;
    }
    // Stored only once initialised, so from here on each failure path calls release() to terminate
    // the display; the returns above have nothing to undo.
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL offers no desktop OpenGL: " + eglErrorText();
        release();
        return false;
    }
    // EGL_SURFACE_TYPE is left out, and EGL then defaults to asking for window-capable
    // configurations, which a platform without surfaces may not offer. The fallback below covers
    // that case.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // eglChooseConfig can succeed with zero matches, hence the separate test of the count. With no
    // match, a context can still be made without a configuration if the display has the extension
    // for it.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
        if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
            error = "EGL has no configuration for desktop OpenGL";
            release();
            return false;
        }
        config = EGL_NO_CONFIG_KHR;
    }
    // The compatibility profile: the effects draw with the fixed-function pipeline.
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = "cannot create an OpenGL context: " + eglErrorText();
        release();
        return false;
    }
    // makeCurrent reads context_ and display_, so both must be set before it is called.
    context_ = context;
    if (!makeCurrent()) {
        error = "cannot use the OpenGL context without a surface: " + eglErrorText();
        release();
        return false;
    }
    if (!loadGlFunctions()) {
        error = "the OpenGL context lacks framebuffer objects";
        release();
        return false;
    }

    // These calls only reserve names; resize gives them storage and attaches them.
    gl.genRenderbuffers(1, &colour_);
    gl.genRenderbuffers(1, &depth_);
    gl.genFramebuffers(1, &framebuffer_);
    if (!resize(width, height, error)) {
        release();
        return false;
    }
    return true;
}

bool OffscreenContext::resize(int width, int height, std::string& error) {
    if (!context_ || !framebuffer_) {
        error = "no offscreen context";
        return false;
    }
    const PictureLimit limit = pictureLimit();
    // Tested before anything changes, so a refused size leaves the present framebuffer and its
    // recorded size as they were.
    if (width <= 0 || height <= 0 || width > limit.width || height > limit.height) {
        error = "the renderer draws at most " + std::to_string(limit.width) + "x" +
                std::to_string(limit.height) + " pixels";
        return false;
    }
    // Same size: the storage is kept and only the binding and viewport are set again, in case
    // other drawing changed them.
    if (width == width_ && height == height_) {
        gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, width, height);
        return true;
    }
    width_ = width;
    height_ = height;
    // What earlier calls left is not this one's to report.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
        continue;
    gl.bindRenderbuffer(GL_RENDERBUFFER, colour_);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, depth_);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    // Bound for both drawing and reading: glCopyTexSubImage2D and glReadPixels
    // read what the frame drew, as they read the window's back buffer.
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // glGetError catches what the completeness status may not show, such as running out of memory
    // in glRenderbufferStorage. Older errors were drained above, so one found here belongs to this
    // call.
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError()) {
        // A zero size can never equal a requested one, so the next resize to these dimensions
        // rebuilds instead of taking the shortcut above.
        width_ = height_ = 0;
        error = "the offscreen framebuffer is incomplete at " + std::to_string(width) + "x" +
                std::to_string(height);
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // A context without a surface starts with an empty viewport.
    glViewport(0, 0, width, height);
    return true;
}

PictureLimit pictureLimit() {
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // Each axis takes the tighter limit: renderbuffers up to 16384 with a 32768 x 32768 viewport
    // give 16384 x 16384.
    return {std::min(renderbuffer, viewport[0]), std::min(renderbuffer, viewport[1])};
}

std::vector<std::uint8_t> OffscreenContext::readNow() {
    // The cast comes first so the product is computed in size_t; 32768 x 32768 x 4 would not fit
    // in an int.
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
    // Rows must be packed as tightly as the vector is sized. An alignment of 8 would pad a row 3
    // pixels wide from 12 to 16 bytes and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// [SECTION] PixelReadback

PixelReadback::~PixelReadback() {
    // The deletions below act on the current context, so destroy a PixelReadback while its
    // OffscreenContext still exists and is current.
    if (!gl.loaded)
        return;
    for (void* fence : fences_)
        if (fence)
            gl.deleteSync(static_cast<GLsync>(fence));
    if (!buffers_.empty())
        gl.deleteBuffers(static_cast<GLsizei>(buffers_.size()), buffers_.data());
}

bool PixelReadback::create(int width, int height, int depth, std::string& error) {
    if (!gl.loaded || depth < 2) {
        error = "pixel buffer objects need the offscreen context";
        return false;
    }
    width_ = width;
    height_ = height;
    buffers_.assign(static_cast<size_t>(depth), 0);
    fences_.assign(static_cast<size_t>(depth), nullptr);
    gl.genBuffers(depth, buffers_.data());
    for (GLuint buffer : buffers_) {
        gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        // Null data reserves the storage without filling it: 1920 x 1080 takes 8294400 bytes per
        // buffer.
        gl.bufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(width) * height * 4, nullptr,
                      GL_STREAM_READ);
    }
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

void PixelReadback::request() {
    // When full, `next_` is the oldest uncollected buffer, so going on would overwrite its frame;
    // the request is dropped instead. Before create the ring is empty and also counts as full,
    // which keeps the modulo below from dividing by zero.
    if (full())
        return;
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[static_cast<size_t>(next_)]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound the last argument is an offset into it: the call
    // only queues the copy.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Left bound, this buffer would make readNow's glReadPixels treat its pointer as an offset.
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Placed after the read in the command stream, so once the fence signals, the copy is
    // complete. The flush then sends both to the GPU without waiting.
    fences_[static_cast<size_t>(next_)] = gl.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    next_ = (next_ + 1) % static_cast<int>(buffers_.size());
    ++pending_;
}

bool PixelReadback::collect(std::uint8_t* rgba) {
    if (pending_ == 0)
        return false;
    const int depth = static_cast<int>(buffers_.size());
    // Steps back `pending_` places from the next slot; adding depth keeps the result from going
    // negative. With depth 3, next_ 1 and pending_ 2 this gives (1 - 2 + 3) % 3 = 2, and the
    // following collect gives 0.
    const size_t oldest = static_cast<size_t>((next_ - pending_ + depth) % depth);
    // The slot is given up before mapping, so a frame whose mapping fails is lost and the next
    // call moves on to the one after it.
    --pending_;
    if (GLsync fence = static_cast<GLsync>(fences_[oldest])) {
        constexpr GLuint64 kSecond = 1000000000; // nanoseconds
        // Returns as soon as the copy is done, or after ten seconds at most.
        gl.clientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10 * kSecond);
        gl.deleteSync(fence);
        fences_[oldest] = nullptr;
    }
    const size_t bytes = static_cast<size_t>(width_) * height_ * 4;
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[oldest]);
    const void* mapped =
        gl.mapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (mapped) {
        std::memcpy(rgba, mapped, bytes);
        gl.unmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return mapped != nullptr;
}

} // namespace canopy
