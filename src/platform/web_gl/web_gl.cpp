// The layer under the score's fixed-function calls in the browser build (see
// web_gl.h for what it mends). Calls the emulation's own functions; needs a
// current WebGL context made by Emscripten's GLFW or EGL.
#define CANOPY_WEB_GL_LAYER
#include "platform/web_gl/web_gl.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

// WebGL's own mipmap generation, which the emulation passes through.
extern "C" void glGenerateMipmap(GLenum target);

namespace {

// [SECTION] The shadow: everything our sources set that glPushAttrib would save.
struct Material {
    std::array<GLfloat, 4> ambient{0.2f, 0.2f, 0.2f, 1.0f};
    std::array<GLfloat, 4> diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    std::array<GLfloat, 4> specular{0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat shininess = 0.0f;
};

struct Fog {
    GLint mode = GL_EXP;
    GLfloat density = 1.0f;
    GLfloat start = 0.0f;
    GLfloat end = 1.0f;
    std::array<GLfloat, 4> color{0.0f, 0.0f, 0.0f, 0.0f};
};

// The capabilities our sources switch, in the order they are set back.
constexpr std::array<GLenum, 10> kShadowedCaps{
    GL_BLEND,  GL_DEPTH_TEST, GL_CULL_FACE,  GL_TEXTURE_2D,   GL_LIGHTING,
    GL_LIGHT0, GL_FOG,        GL_ALPHA_TEST, GL_SCISSOR_TEST, GL_COLOR_MATERIAL};

struct Shadow {
    std::array<bool, kShadowedCaps.size()> enabled{}; // all off, as GL starts
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    std::array<GLfloat, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    GLenum matrixMode = GL_MODELVIEW;
    Fog fog;
    Material material;
    std::array<GLfloat, 4> clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<GLint, 4> viewport{0, 0, -1, -1}; // width -1: not set yet, read when saved
    GLuint texture2D = 0;
    GLint texEnvMode = GL_MODULATE;
};

Shadow shadow;
std::vector<Shadow> attribStack;
std::vector<GLint> unpackAlignmentStack;
GLint unpackAlignment = 4;

// Textures that ask for GL-generated mipmaps.
std::map<GLuint, bool> autoMipmap;

long callCount = 0;

// Inside glBegin/glEnd: which attributes have been given, so that each vertex
// carries them all.
struct Primitive {
    bool open = false;
    bool normal = false;
    bool color = false;
    bool texCoord = false;
    std::array<GLfloat, 3> currentNormal{0.0f, 0.0f, 1.0f};
    std::array<GLfloat, 2> currentTexCoord{0.0f, 0.0f};
};
Primitive primitive;

int capIndex(GLenum cap) {
    for (std::size_t i = 0; i < kShadowedCaps.size(); ++i)
        if (kShadowedCaps[i] == cap)
            return static_cast<int>(i);
    return -1;
}

bool enabled(GLenum cap) {
    const int i = capIndex(cap);
    return i >= 0 && shadow.enabled[static_cast<std::size_t>(i)];
}

// The emulation knows nothing of colour material: the colour becomes the material.
void applyColorMaterial() {
    ::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, shadow.color.data());
    ::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, shadow.color.data());
}

void setMaterial(const Material& m) {
    ::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient.data());
    ::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse.data());
    ::glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular.data());
    GLfloat shininess = m.shininess;
    ::glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
}

void setCap(GLenum cap, bool on) {
    // The emulation knows nothing of GL_COLOR_MATERIAL: it lives in the shadow only.
    if (cap != GL_COLOR_MATERIAL) {
        if (on)
            ::glEnable(cap);
        else
            ::glDisable(cap);
    }
}

// Linear fog from the shadow's start and end. Where they meet, the desktop's GL
// leaves the picture unfogged, while the emulation divides by zero and fogs it
// all: a far end stands in for no fog there.
void sendFogRange() {
    const bool meet = shadow.fog.start == shadow.fog.end;
    ::glFogf(GL_FOG_START, meet ? -1.0f : shadow.fog.start);
    ::glFogf(GL_FOG_END, meet ? 1e30f : shadow.fog.end);
}

void generateMipmaps(GLenum target) {
    if (target != GL_TEXTURE_2D)
        return;
    auto found = autoMipmap.find(shadow.texture2D);
    if (found != autoMipmap.end() && found->second)
        glGenerateMipmap(GL_TEXTURE_2D);
}

// Everything in the shadow sent to the GL again, as after a pop.
void restore(const Shadow& saved) {
    for (std::size_t i = 0; i < kShadowedCaps.size(); ++i)
        if (saved.enabled[i] != shadow.enabled[i])
            setCap(kShadowedCaps[i], saved.enabled[i]);
    ::glBlendFunc(saved.blendSource, saved.blendDestination);
    ::glColor4f(saved.color[0], saved.color[1], saved.color[2], saved.color[3]);
    ::glMatrixMode(saved.matrixMode);
    ::glFogi(GL_FOG_MODE, saved.fog.mode);
    ::glFogf(GL_FOG_DENSITY, saved.fog.density);
    ::glFogfv(GL_FOG_COLOR, saved.fog.color.data());
    setMaterial(saved.material);
    ::glClearColor(saved.clearColor[0], saved.clearColor[1], saved.clearColor[2],
                   saved.clearColor[3]);
    if (saved.viewport[2] >= 0)
        ::glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    ::glBindTexture(GL_TEXTURE_2D, saved.texture2D);
    ::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, saved.texEnvMode);
    shadow = saved;
    sendFogRange();
    if (enabled(GL_COLOR_MATERIAL))
        applyColorMaterial();
}

// Each vertex carries every attribute given since glBegin.
void carryAttributes() {
    if (primitive.normal)
        ::glNormal3f(primitive.currentNormal[0], primitive.currentNormal[1],
                     primitive.currentNormal[2]);
    if (primitive.color)
        ::glColor4f(shadow.color[0], shadow.color[1], shadow.color[2], shadow.color[3]);
    if (primitive.texCoord)
        ::glTexCoord2f(primitive.currentTexCoord[0], primitive.currentTexCoord[1]);
}

} // namespace

extern "C" {

// [SECTION] Capabilities and the attribute stacks.
void canopyWebGlEnable(GLenum cap) {
    ++callCount;
    const int i = capIndex(cap);
    if (i >= 0)
        shadow.enabled[static_cast<std::size_t>(i)] = true;
    setCap(cap, true);
    if (cap == GL_COLOR_MATERIAL)
        applyColorMaterial();
}

void canopyWebGlDisable(GLenum cap) {
    ++callCount;
    const int i = capIndex(cap);
    if (i >= 0)
        shadow.enabled[static_cast<std::size_t>(i)] = false;
    setCap(cap, false);
}

void canopyWebGlPushAttrib(GLbitfield) {
    ++callCount;
    Shadow saved = shadow;
    if (saved.viewport[2] < 0)
        glGetIntegerv(GL_VIEWPORT, saved.viewport.data());
    attribStack.push_back(saved);
}

void canopyWebGlPopAttrib(void) {
    ++callCount;
    if (attribStack.empty())
        return;
    Shadow saved = attribStack.back();
    attribStack.pop_back();
    restore(saved);
}

void canopyWebGlPushClientAttrib(GLbitfield) {
    ++callCount;
    unpackAlignmentStack.push_back(unpackAlignment);
}

void canopyWebGlPopClientAttrib(void) {
    ++callCount;
    if (unpackAlignmentStack.empty())
        return;
    unpackAlignment = unpackAlignmentStack.back();
    unpackAlignmentStack.pop_back();
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
}

// [SECTION] Immediate mode.
void canopyWebGlBegin(GLenum mode) {
    ++callCount;
    primitive.open = true;
    primitive.normal = primitive.color = primitive.texCoord = false;
    ::glBegin(mode);
}

void canopyWebGlEnd(void) {
    ++callCount;
    primitive.open = false;
    ::glEnd();
}

void canopyWebGlVertex2f(GLfloat x, GLfloat y) {
    ++callCount;
    carryAttributes();
    ::glVertex2f(x, y);
}

void canopyWebGlVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    ++callCount;
    carryAttributes();
    ::glVertex3f(x, y, z);
}

void canopyWebGlNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    ++callCount;
    primitive.currentNormal = {x, y, z};
    if (primitive.open)
        primitive.normal = true;
    else
        ::glNormal3f(x, y, z);
}

void canopyWebGlTexCoord2f(GLfloat s, GLfloat t) {
    ++callCount;
    // With texturing off the coordinates must not reach the emulation, which
    // would texture the primitive.
    if (!enabled(GL_TEXTURE_2D))
        return;
    primitive.currentTexCoord = {s, t};
    if (primitive.open)
        primitive.texCoord = true;
    else
        ::glTexCoord2f(s, t);
}

void canopyWebGlColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    ++callCount;
    shadow.color = {r, g, b, a};
    if (primitive.open) {
        primitive.color = true;
        return;
    }
    ::glColor4f(r, g, b, a);
    if (enabled(GL_COLOR_MATERIAL))
        applyColorMaterial();
}

void canopyWebGlColor3f(GLfloat r, GLfloat g, GLfloat b) {
    canopyWebGlColor4f(r, g, b, 1.0f);
}

// [SECTION] The rest of the saved state.
void canopyWebGlBlendFunc(GLenum source, GLenum destination) {
    ++callCount;
    shadow.blendSource = source;
    shadow.blendDestination = destination;
    ::glBlendFunc(source, destination);
}

void canopyWebGlMatrixMode(GLenum mode) {
    ++callCount;
    shadow.matrixMode = mode;
    ::glMatrixMode(mode);
}

void canopyWebGlFogf(GLenum name, GLfloat value) {
    ++callCount;
    switch (name) {
    case GL_FOG_MODE:
        shadow.fog.mode = static_cast<GLint>(value);
        break;
    case GL_FOG_DENSITY:
        shadow.fog.density = value;
        break;
    case GL_FOG_START:
        shadow.fog.start = value;
        sendFogRange();
        return;
    case GL_FOG_END:
        shadow.fog.end = value;
        sendFogRange();
        return;
    default:
        break;
    }
    ::glFogf(name, value);
}

void canopyWebGlFogi(GLenum name, GLint value) {
    ++callCount;
    if (name == GL_FOG_MODE)
        shadow.fog.mode = value;
    ::glFogi(name, value);
}

void canopyWebGlFogfv(GLenum name, const GLfloat* values) {
    ++callCount;
    if (name == GL_FOG_COLOR)
        shadow.fog.color = {values[0], values[1], values[2], values[3]};
    else if (name != GL_FOG_COLOR) {
        canopyWebGlFogf(name, values[0]);
        return;
    }
    ::glFogfv(name, values);
}

void canopyWebGlMaterialfv(GLenum, GLenum name, const GLfloat* values) {
    ++callCount;
    Material& m = shadow.material;
    switch (name) {
    case GL_AMBIENT:
        m.ambient = {values[0], values[1], values[2], values[3]};
        break;
    case GL_DIFFUSE:
        m.diffuse = {values[0], values[1], values[2], values[3]};
        break;
    case GL_AMBIENT_AND_DIFFUSE:
        m.ambient = m.diffuse = {values[0], values[1], values[2], values[3]};
        break;
    case GL_SPECULAR:
        m.specular = {values[0], values[1], values[2], values[3]};
        break;
    case GL_SHININESS:
        m.shininess = values[0];
        break;
    default:
        return;
    }
    setMaterial(m);
    if (enabled(GL_COLOR_MATERIAL))
        applyColorMaterial();
}

void canopyWebGlMaterialf(GLenum face, GLenum name, GLfloat value) {
    const GLfloat values[4] = {value, 0.0f, 0.0f, 0.0f};
    canopyWebGlMaterialfv(face, name, values);
}

void canopyWebGlClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    ++callCount;
    shadow.clearColor = {r, g, b, a};
    ::glClearColor(r, g, b, a);
}

void canopyWebGlViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    ++callCount;
    shadow.viewport = {x, y, width, height};
    ::glViewport(x, y, width, height);
}

void canopyWebGlBindTexture(GLenum target, GLuint texture) {
    ++callCount;
    if (target == GL_TEXTURE_2D)
        shadow.texture2D = texture;
    ::glBindTexture(target, texture);
}

void canopyWebGlDeleteTextures(GLsizei count, const GLuint* textures) {
    ++callCount;
    for (GLsizei i = 0; i < count; ++i) {
        autoMipmap.erase(textures[i]);
        if (shadow.texture2D == textures[i])
            shadow.texture2D = 0;
    }
    ::glDeleteTextures(count, textures);
}

void canopyWebGlTexEnvi(GLenum target, GLenum name, GLint value) {
    ++callCount;
    if (target == GL_TEXTURE_ENV && name == GL_TEXTURE_ENV_MODE)
        shadow.texEnvMode = value;
    ::glTexEnvi(target, name, value);
}

void canopyWebGlPixelStorei(GLenum name, GLint value) {
    ++callCount;
    if (name == GL_UNPACK_ALIGNMENT)
        unpackAlignment = value;
    ::glPixelStorei(name, value);
}

void canopyWebGlPolygonMode(GLenum, GLenum) {
    ++callCount; // WebGL fills, always
}

// [SECTION] Textures: mipmaps made by the browser, alpha as luminance-alpha.
void canopyWebGlTexParameteri(GLenum target, GLenum name, GLint value) {
    ++callCount;
    if (name == 0x8191) { // GL_GENERATE_MIPMAP, which WebGL refuses
        if (target == GL_TEXTURE_2D)
            autoMipmap[shadow.texture2D] = value != 0;
        return;
    }
    ::glTexParameteri(target, name, value);
}

void canopyWebGlTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                           GLsizei height, GLint border, GLenum format, GLenum type,
                           const void* pixels) {
    ++callCount;
    if (format == GL_ALPHA && type == GL_UNSIGNED_BYTE) {
        // Rows at the caller's alignment in; tightly packed pairs out.
        const long rowIn = (width + unpackAlignment - 1) / unpackAlignment * unpackAlignment;
        std::vector<unsigned char> pairs(static_cast<std::size_t>(width) * height * 2);
        if (pixels) {
            const auto* in = static_cast<const unsigned char*>(pixels);
            for (GLsizei y = 0; y < height; ++y)
                for (GLsizei x = 0; x < width; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 2;
                    pairs[at] = 255;
                    pairs[at + 1] = in[y * rowIn + x];
                }
        }
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ::glTexImage2D(target, level, GL_LUMINANCE_ALPHA, width, height, border, GL_LUMINANCE_ALPHA,
                       type, pixels ? pairs.data() : nullptr);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    } else {
        ::glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    }
    if (level == 0)
        generateMipmaps(target);
}

void canopyWebGlCopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                  GLint y, GLsizei width, GLsizei height) {
    ++callCount;
    ::glCopyTexSubImage2D(target, level, xOffset, yOffset, x, y, width, height);
    if (level == 0)
        generateMipmaps(target);
}

GLint canopyWebGluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* pixels) {
    ++callCount;
    canopyWebGlTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels);
    if (target == GL_TEXTURE_2D)
        glGenerateMipmap(GL_TEXTURE_2D);
    return 0;
}

// [SECTION] The look-at matrix, as GLU makes it.
void canopyWebGluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX,
                        GLdouble centreY, GLdouble centreZ, GLdouble upX, GLdouble upY,
                        GLdouble upZ) {
    ++callCount;
    double f[3] = {centreX - eyeX, centreY - eyeY, centreZ - eyeZ};
    double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (fl == 0.0)
        return;
    for (double& v : f)
        v /= fl;
    const double up[3] = {upX, upY, upZ};
    // s = f x up, normalised; u = s x f.
    double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                   f[0] * up[1] - f[1] * up[0]};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (sl == 0.0)
        return;
    for (double& v : s)
        v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    // Column-major, as glMultMatrixf reads it.
    const GLfloat m[16] = {static_cast<GLfloat>(s[0]),
                           static_cast<GLfloat>(u[0]),
                           static_cast<GLfloat>(-f[0]),
                           0.0f,
                           static_cast<GLfloat>(s[1]),
                           static_cast<GLfloat>(u[1]),
                           static_cast<GLfloat>(-f[1]),
                           0.0f,
                           static_cast<GLfloat>(s[2]),
                           static_cast<GLfloat>(u[2]),
                           static_cast<GLfloat>(-f[2]),
                           0.0f,
                           0.0f,
                           0.0f,
                           0.0f,
                           1.0f};
    glMultMatrixf(m);
    glTranslatef(static_cast<GLfloat>(-eyeX), static_cast<GLfloat>(-eyeY),
                 static_cast<GLfloat>(-eyeZ));
}

GLint canopyWebGluBuild1DMipmaps(GLenum, GLint, GLsizei, GLenum, GLenum, const void*) {
    ++callCount;
    return GLU_INVALID_ENUM;
}

void canopyWebGlTexImage1D(GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const void*) {
    ++callCount;
}

long canopyWebGlCallsTaken(void) {
    const long taken = callCount;
    callCount = 0;
    return taken;
}

} // extern "C"
