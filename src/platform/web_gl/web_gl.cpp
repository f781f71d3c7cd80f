// The layer under the score's fixed-function calls in the browser build (see
// web_gl.h for what it mends). Calls the emulation's own functions; needs a
// current WebGL context made by Emscripten's GLFW or EGL.
#define CANOPY_WEB_GL_LAYER
#include "platform/web_gl/web_gl.h"

#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <vector>

// WebGL's own mipmap generation and buffers, which the emulation passes through.
extern "C" void glGenerateMipmap(GLenum target);
extern "C" void glGenBuffers(GLsizei count, GLuint* buffers);
extern "C" void glDeleteBuffers(GLsizei count, const GLuint* buffers);
extern "C" void glBindBuffer(GLenum target, GLuint buffer);
extern "C" void glBufferData(GLenum target, long size, const void* data, GLenum usage);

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

long callCount = 0;      // calls our sources made
long emulationCount = 0; // calls the layer made into the emulation's JavaScript
#define EMU(name) (++emulationCount, ::name)

// One vertex as recorded between glBegin and glEnd: the attributes it carries
// and their values, compared bit for bit when a primitive is matched.
struct Vertex {
    std::uint32_t carries = 0; // kNormal | kColor | kTexCoord, plus kFlat for glVertex2f
    GLfloat normal[3] = {};
    GLfloat color[4] = {};
    GLfloat texCoord[2] = {};
    GLfloat position[3] = {};
};
constexpr std::uint32_t kNormal = 1, kColor = 2, kTexCoord = 4, kFlat = 8;

// Word by word: the runtime's memcmp goes byte by byte, and this runs for every
// vertex of the credits' model, twenty times a frame.
bool sameVertex(const Vertex& a, const Vertex& b) {
    static_assert(sizeof(Vertex) % sizeof(std::uint32_t) == 0);
    std::uint32_t wa[sizeof(Vertex) / sizeof(std::uint32_t)];
    std::uint32_t wb[sizeof(Vertex) / sizeof(std::uint32_t)];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < sizeof wa / sizeof wa[0]; ++i)
        differ |= wa[i] ^ wb[i];
    return differ == 0;
}

// Inside glBegin/glEnd: which attributes have been given, so that each vertex
// carries them all, and the vertices so far.
struct Primitive {
    bool open = false;
    GLenum mode = GL_TRIANGLES;
    bool normal = false;
    bool color = false;
    bool texCoord = false;
    std::array<GLfloat, 3> currentNormal{0.0f, 0.0f, 1.0f};
    std::array<GLfloat, 2> currentTexCoord{0.0f, 0.0f};
    std::vector<Vertex> vertices; // those not matched by the candidate (below)
    std::size_t count = 0;        // all of them
};
Primitive primitive;

// [SECTION] Primitives kept on the GPU. A primitive of kCachedVertices or more,
// every vertex carrying the same attributes, is remembered when first sent; sent
// again with the same vertices it goes to a buffer of its own, from then on drawn
// with one glDrawArrays. Same data, same attributes, same shader: the same pixels.
// At most kCachedPrimitives are kept, the least recently drawn given up first.
constexpr std::size_t kCachedVertices = 256;
constexpr std::size_t kCachedPrimitives = 32;

struct Cached {
    GLenum mode = GL_TRIANGLES;
    std::vector<Vertex> vertices;
    GLuint buffer = 0; // 0 until seen twice
};
std::list<Cached> cache; // the most recently drawn first

// The primitive being recorded, matched against the cached one of the same mode
// and first vertex, vertex by vertex: null once any differs. While it matches,
// the vertices are not copied; they are the candidate's first `count`.
Cached* candidate = nullptr;

// The vertices so far into primitive.vertices, the candidate given up.
void dropCandidate() {
    if (!candidate)
        return;
    primitive.vertices.assign(candidate->vertices.begin(),
                              candidate->vertices.begin() +
                                  static_cast<std::ptrdiff_t>(primitive.count));
    candidate = nullptr;
}

bool uniformVertices(const std::vector<Vertex>& vertices) {
    for (const Vertex& v : vertices)
        if (v.carries != vertices.front().carries)
            return false;
    return true;
}

Cached* findCached(GLenum mode, const Vertex& first) {
    for (Cached& c : cache)
        if (c.mode == mode && sameVertex(c.vertices.front(), first))
            return &c;
    return nullptr;
}

// The vertices interleaved as the emulation lays out a glBegin/glEnd of the same
// attributes (normal, colour as bytes, texture coordinates, position with w = 1),
// into a new buffer.
GLuint uploadCached(const std::vector<Vertex>& vertices) {
    const std::uint32_t carries = vertices.front().carries;
    std::vector<unsigned char> bytes;
    bytes.reserve(vertices.size() * 40);
    const auto put = [&bytes](const void* data, std::size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    for (const Vertex& v : vertices) {
        if (carries & kNormal)
            put(v.normal, sizeof v.normal);
        if (carries & kColor) {
            // As the emulation stores a colour given between glBegin and glEnd.
            unsigned char c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = static_cast<unsigned char>(
                    std::fmin(std::fmax(static_cast<double>(v.color[k]), 0.0), 1.0) * 255.0);
            put(c, sizeof c);
        }
        if (carries & kTexCoord)
            put(v.texCoord, sizeof v.texCoord);
        const GLfloat position[4] = {v.position[0], v.position[1],
                                     (carries & kFlat) ? 0.0f : v.position[2], 1.0f};
        put(position, sizeof position);
    }
    GLuint buffer = 0;
    EMU(glGenBuffers)(1, &buffer);
    EMU(glBindBuffer)(GL_ARRAY_BUFFER, buffer);
    EMU(glBufferData)
    (GL_ARRAY_BUFFER, static_cast<long>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    EMU(glBindBuffer)(GL_ARRAY_BUFFER, 0);
    return buffer;
}

void drawCached(const Cached& c) {
    const std::uint32_t carries = c.vertices.front().carries;
    const int stride = ((carries & kNormal) ? 12 : 0) + ((carries & kColor) ? 4 : 0) +
                       ((carries & kTexCoord) ? 8 : 0) + 16;
    const auto at = [](long offset) { return reinterpret_cast<const void*>(offset); };
    long offset = 0;
    EMU(glBindBuffer)(GL_ARRAY_BUFFER, c.buffer);
    if (carries & kNormal) {
        EMU(glEnableClientState)(GL_NORMAL_ARRAY);
        EMU(glNormalPointer)(GL_FLOAT, stride, at(offset));
        offset += 12;
    }
    if (carries & kColor) {
        EMU(glEnableClientState)(GL_COLOR_ARRAY);
        EMU(glColorPointer)(4, GL_UNSIGNED_BYTE, stride, at(offset));
        offset += 4;
    }
    if (carries & kTexCoord) {
        EMU(glEnableClientState)(GL_TEXTURE_COORD_ARRAY);
        EMU(glTexCoordPointer)(2, GL_FLOAT, stride, at(offset));
        offset += 8;
    }
    EMU(glEnableClientState)(GL_VERTEX_ARRAY);
    EMU(glVertexPointer)(4, GL_FLOAT, stride, at(offset));
    // The emulation skips setting up a draw from the buffer it drew from last
    // when no matrix changed since, uniforms (the material) included.
    ++emulationCount;
    EM_ASM({ GLImmediate.matricesModified = true; });
    EMU(glDrawArrays)(c.mode, 0, static_cast<GLsizei>(c.vertices.size()));
    EMU(glDisableClientState)(GL_VERTEX_ARRAY);
    if (carries & kTexCoord)
        EMU(glDisableClientState)(GL_TEXTURE_COORD_ARRAY);
    if (carries & kColor)
        EMU(glDisableClientState)(GL_COLOR_ARRAY);
    if (carries & kNormal)
        EMU(glDisableClientState)(GL_NORMAL_ARRAY);
    EMU(glBindBuffer)(GL_ARRAY_BUFFER, 0);
}

// The recorded primitive through the emulation's own glBegin/glEnd, call for call
// as it was made.
void sendImmediate(GLenum mode, const std::vector<Vertex>& vertices) {
    EMU(glBegin)(mode);
    for (const Vertex& v : vertices) {
        if (v.carries & kNormal)
            EMU(glNormal3f)(v.normal[0], v.normal[1], v.normal[2]);
        if (v.carries & kColor)
            EMU(glColor4f)(v.color[0], v.color[1], v.color[2], v.color[3]);
        if (v.carries & kTexCoord)
            EMU(glTexCoord2f)(v.texCoord[0], v.texCoord[1]);
        if (v.carries & kFlat)
            EMU(glVertex2f)(v.position[0], v.position[1]);
        else
            EMU(glVertex3f)(v.position[0], v.position[1], v.position[2]);
    }
    EMU(glEnd)();
}

// glEnd: the primitive drawn from its buffer when it matched a cached one whole,
// else sent as made (and remembered when large).
void finishPrimitive() {
    const GLenum mode = primitive.mode;
    if (candidate && candidate->vertices.size() == primitive.count) {
        // Matched whole: a cached primitive is uniform and large, and no QUADS.
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (&*it == candidate) {
                cache.splice(cache.begin(), cache, it);
                break;
            }
        if (!candidate->buffer)
            candidate->buffer = uploadCached(candidate->vertices);
        drawCached(*candidate);
        return;
    }
    dropCandidate();
    std::vector<Vertex>& vertices = primitive.vertices;
    // GL_QUADS and above the emulation draws through its own index buffer, from the
    // vertices it was given: they stay immediate.
    const bool cacheable =
        vertices.size() >= kCachedVertices && mode <= GL_TRIANGLE_FAN && uniformVertices(vertices);
    sendImmediate(mode, vertices);
    if (!cacheable)
        return;
    // One that began the same way changed (a model's vertices moved): this replaces it.
    if (Cached* old = findCached(mode, vertices.front())) {
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (&*it == old) {
                if (old->buffer)
                    EMU(glDeleteBuffers)(1, &old->buffer);
                cache.erase(it);
                break;
            }
    }
    if (cache.size() >= kCachedPrimitives) {
        if (cache.back().buffer)
            EMU(glDeleteBuffers)(1, &cache.back().buffer);
        cache.pop_back();
    }
    Cached c;
    c.mode = mode;
    c.vertices = vertices;
    cache.push_front(std::move(c));
}

// One more vertex, with everything it carries.
void addVertex(GLfloat x, GLfloat y, GLfloat z, bool flat) {
    Vertex v;
    v.carries = flat ? kFlat : 0;
    if (primitive.normal) {
        v.carries |= kNormal;
        std::memcpy(v.normal, primitive.currentNormal.data(), sizeof v.normal);
    }
    if (primitive.color) {
        v.carries |= kColor;
        std::memcpy(v.color, shadow.color.data(), sizeof v.color);
    }
    if (primitive.texCoord) {
        v.carries |= kTexCoord;
        std::memcpy(v.texCoord, primitive.currentTexCoord.data(), sizeof v.texCoord);
    }
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = flat ? 0.0f : z;
    const std::size_t at = primitive.count++;
    if (at == 0)
        candidate = findCached(primitive.mode, v);
    else if (candidate &&
             (at >= candidate->vertices.size() || !sameVertex(candidate->vertices[at], v))) {
        --primitive.count;
        dropCandidate();
        ++primitive.count;
    }
    if (!candidate)
        primitive.vertices.push_back(v);
}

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
    EMU(glMaterialfv)(GL_FRONT_AND_BACK, GL_AMBIENT, shadow.color.data());
    EMU(glMaterialfv)(GL_FRONT_AND_BACK, GL_DIFFUSE, shadow.color.data());
}

void setMaterial(const Material& m) {
    EMU(glMaterialfv)(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient.data());
    EMU(glMaterialfv)(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse.data());
    EMU(glMaterialfv)(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular.data());
    GLfloat shininess = m.shininess;
    EMU(glMaterialfv)(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
}

void setCap(GLenum cap, bool on) {
    // The emulation knows nothing of GL_COLOR_MATERIAL: it lives in the shadow only.
    if (cap != GL_COLOR_MATERIAL) {
        if (on)
            EMU(glEnable)(cap);
        else
            EMU(glDisable)(cap);
    }
}

// Linear fog from the shadow's start and end. Where they meet, the desktop's GL
// leaves the picture unfogged, while the emulation divides by zero and fogs it
// all: a far end stands in for no fog there.
void sendFogRange() {
    const bool meet = shadow.fog.start == shadow.fog.end;
    EMU(glFogf)(GL_FOG_START, meet ? -1.0f : shadow.fog.start);
    EMU(glFogf)(GL_FOG_END, meet ? 1e30f : shadow.fog.end);
}

void generateMipmaps(GLenum target) {
    if (target != GL_TEXTURE_2D)
        return;
    auto found = autoMipmap.find(shadow.texture2D);
    if (found != autoMipmap.end() && found->second)
        EMU(glGenerateMipmap)(GL_TEXTURE_2D);
}

// Everything in the shadow sent to the GL again, as after a pop.
void restore(const Shadow& saved) {
    for (std::size_t i = 0; i < kShadowedCaps.size(); ++i)
        if (saved.enabled[i] != shadow.enabled[i])
            setCap(kShadowedCaps[i], saved.enabled[i]);
    EMU(glBlendFunc)(saved.blendSource, saved.blendDestination);
    EMU(glColor4f)(saved.color[0], saved.color[1], saved.color[2], saved.color[3]);
    EMU(glMatrixMode)(saved.matrixMode);
    EMU(glFogi)(GL_FOG_MODE, saved.fog.mode);
    EMU(glFogf)(GL_FOG_DENSITY, saved.fog.density);
    EMU(glFogfv)(GL_FOG_COLOR, saved.fog.color.data());
    setMaterial(saved.material);
    EMU(glClearColor)
    (saved.clearColor[0], saved.clearColor[1], saved.clearColor[2], saved.clearColor[3]);
    if (saved.viewport[2] >= 0)
        EMU(glViewport)(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    EMU(glBindTexture)(GL_TEXTURE_2D, saved.texture2D);
    EMU(glTexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, saved.texEnvMode);
    shadow = saved;
    sendFogRange();
    if (enabled(GL_COLOR_MATERIAL))
        applyColorMaterial();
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
        EMU(glGetIntegerv)(GL_VIEWPORT, saved.viewport.data());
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
    EMU(glPixelStorei)(GL_UNPACK_ALIGNMENT, unpackAlignment);
}

// [SECTION] Immediate mode.
void canopyWebGlBegin(GLenum mode) {
    ++callCount;
    primitive.open = true;
    primitive.mode = mode;
    primitive.normal = primitive.color = primitive.texCoord = false;
    primitive.vertices.clear();
    primitive.count = 0;
    candidate = nullptr;
}

void canopyWebGlEnd(void) {
    ++callCount;
    primitive.open = false;
    finishPrimitive();
}

void canopyWebGlVertex2f(GLfloat x, GLfloat y) {
    ++callCount;
    addVertex(x, y, 0.0f, true);
}

void canopyWebGlVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    ++callCount;
    addVertex(x, y, z, false);
}

void canopyWebGlNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    ++callCount;
    primitive.currentNormal = {x, y, z};
    if (primitive.open)
        primitive.normal = true;
    else
        EMU(glNormal3f)(x, y, z);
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
        EMU(glTexCoord2f)(s, t);
}

void canopyWebGlColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    ++callCount;
    shadow.color = {r, g, b, a};
    if (primitive.open) {
        primitive.color = true;
        return;
    }
    EMU(glColor4f)(r, g, b, a);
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
    EMU(glBlendFunc)(source, destination);
}

void canopyWebGlMatrixMode(GLenum mode) {
    ++callCount;
    shadow.matrixMode = mode;
    EMU(glMatrixMode)(mode);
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
    EMU(glFogf)(name, value);
}

void canopyWebGlFogi(GLenum name, GLint value) {
    ++callCount;
    if (name == GL_FOG_MODE)
        shadow.fog.mode = value;
    EMU(glFogi)(name, value);
}

void canopyWebGlFogfv(GLenum name, const GLfloat* values) {
    ++callCount;
    if (name == GL_FOG_COLOR)
        shadow.fog.color = {values[0], values[1], values[2], values[3]};
    else if (name != GL_FOG_COLOR) {
        canopyWebGlFogf(name, values[0]);
        return;
    }
    EMU(glFogfv)(name, values);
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
    EMU(glClearColor)(r, g, b, a);
}

void canopyWebGlViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    ++callCount;
    shadow.viewport = {x, y, width, height};
    EMU(glViewport)(x, y, width, height);
}

void canopyWebGlBindTexture(GLenum target, GLuint texture) {
    ++callCount;
    if (target == GL_TEXTURE_2D)
        shadow.texture2D = texture;
    EMU(glBindTexture)(target, texture);
}

void canopyWebGlDeleteTextures(GLsizei count, const GLuint* textures) {
    ++callCount;
    for (GLsizei i = 0; i < count; ++i) {
        autoMipmap.erase(textures[i]);
        if (shadow.texture2D == textures[i])
            shadow.texture2D = 0;
    }
    EMU(glDeleteTextures)(count, textures);
}

void canopyWebGlTexEnvi(GLenum target, GLenum name, GLint value) {
    ++callCount;
    if (target == GL_TEXTURE_ENV && name == GL_TEXTURE_ENV_MODE)
        shadow.texEnvMode = value;
    EMU(glTexEnvi)(target, name, value);
}

void canopyWebGlPixelStorei(GLenum name, GLint value) {
    ++callCount;
    if (name == GL_UNPACK_ALIGNMENT)
        unpackAlignment = value;
    EMU(glPixelStorei)(name, value);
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
    EMU(glTexParameteri)(target, name, value);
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
        EMU(glPixelStorei)(GL_UNPACK_ALIGNMENT, 1);
        EMU(glTexImage2D)
        (target, level, GL_LUMINANCE_ALPHA, width, height, border, GL_LUMINANCE_ALPHA, type,
         pixels ? pairs.data() : nullptr);
        EMU(glPixelStorei)(GL_UNPACK_ALIGNMENT, unpackAlignment);
    } else {
        EMU(glTexImage2D)
        (target, level, internalFormat, width, height, border, format, type, pixels);
    }
    if (level == 0)
        generateMipmaps(target);
}

void canopyWebGlCopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                  GLint y, GLsizei width, GLsizei height) {
    ++callCount;
    EMU(glCopyTexSubImage2D)(target, level, xOffset, yOffset, x, y, width, height);
    if (level == 0)
        generateMipmaps(target);
}

GLint canopyWebGluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* pixels) {
    ++callCount;
    canopyWebGlTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels);
    if (target == GL_TEXTURE_2D)
        EMU(glGenerateMipmap)(GL_TEXTURE_2D);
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
    EMU(glMultMatrixf)(m);
    EMU(glTranslatef)
    (static_cast<GLfloat>(-eyeX), static_cast<GLfloat>(-eyeY), static_cast<GLfloat>(-eyeZ));
}

GLint canopyWebGluBuild1DMipmaps(GLenum, GLint, GLsizei, GLenum, GLenum, const void*) {
    ++callCount;
    return GLU_INVALID_ENUM;
}

void canopyWebGlTexImage1D(GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const void*) {
    ++callCount;
}

// [SECTION] Display lists: none to give.
GLuint canopyWebGlGenLists(GLsizei) {
    ++callCount;
    return 0;
}

void canopyWebGlNewList(GLuint, GLenum) {
    ++callCount;
}

void canopyWebGlEndList(void) {
    ++callCount;
}

void canopyWebGlCallList(GLuint) {
    ++callCount;
}

void canopyWebGlDeleteLists(GLuint, GLsizei) {
    ++callCount;
}

// [SECTION] The rest, passed through and counted.
void canopyWebGlClear(GLbitfield mask) {
    ++callCount;
    EMU(glClear)(mask);
}

void canopyWebGlLoadIdentity(void) {
    ++callCount;
    EMU(glLoadIdentity)();
}

void canopyWebGlLoadMatrixf(const GLfloat* m) {
    ++callCount;
    EMU(glLoadMatrixf)(m);
}

void canopyWebGlMultMatrixf(const GLfloat* m) {
    ++callCount;
    EMU(glMultMatrixf)(m);
}

void canopyWebGlOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearZ,
                      GLdouble farZ) {
    ++callCount;
    EMU(glOrtho)(left, right, bottom, top, nearZ, farZ);
}

void canopyWebGlPushMatrix(void) {
    ++callCount;
    EMU(glPushMatrix)();
}

void canopyWebGlPopMatrix(void) {
    ++callCount;
    EMU(glPopMatrix)();
}

void canopyWebGlRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    ++callCount;
    EMU(glRotatef)(angle, x, y, z);
}

void canopyWebGlScalef(GLfloat x, GLfloat y, GLfloat z) {
    ++callCount;
    EMU(glScalef)(x, y, z);
}

void canopyWebGlTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    ++callCount;
    EMU(glTranslatef)(x, y, z);
}

void canopyWebGluPerspective(GLdouble fovY, GLdouble aspect, GLdouble nearZ, GLdouble farZ) {
    ++callCount;
    EMU(gluPerspective)(fovY, aspect, nearZ, farZ);
}

void canopyWebGlGenTextures(GLsizei count, GLuint* textures) {
    ++callCount;
    EMU(glGenTextures)(count, textures);
}

void canopyWebGlGetFloatv(GLenum name, GLfloat* values) {
    ++callCount;
    EMU(glGetFloatv)(name, values);
}

void canopyWebGlGetIntegerv(GLenum name, GLint* values) {
    ++callCount;
    EMU(glGetIntegerv)(name, values);
}

void canopyWebGlReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, void* pixels) {
    ++callCount;
    EMU(glReadPixels)(x, y, width, height, format, type, pixels);
}

CanopyWebGlCalls canopyWebGlCallsTaken(void) {
    const CanopyWebGlCalls taken{callCount, emulationCount};
    callCount = emulationCount = 0;
    return taken;
}

} // extern "C"
