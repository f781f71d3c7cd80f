// Texture: the GL texture object, its two constructors and drawing helpers, and
// Texture::load, which picks the image reader by extension.
// Needs a current GL context (all but Texture::load and cubeMapFaceName) and GLU.
#include "graphics/texture.h"

#include "platform/report.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif
#ifndef GL_TEXTURE_CUBE_MAP
#define GL_TEXTURE_CUBE_MAP 0x8513
#define GL_TEXTURE_CUBE_MAP_POSITIVE_X 0x8515
#endif

namespace {

// The six faces in upload order, each with the suffix of its file.
struct CubeFace {
    GLenum target;
    const char* suffix;
};
constexpr CubeFace kCubeFaces[6] = {
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 0, "px"}, {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 1, "nx"},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, "py"}, {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, "ny"},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 4, "pz"}, {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5, "nz"},
};

// GL format for a texel size, or 0 (with the message) for one we cannot upload.
// The wording names PNG whatever the source: it is the message users know; for a
// file (a grey-and-alpha PNG), a line of ours follows naming it.
GLenum formatFor(int components, const char* fileName = nullptr) {
    switch (components) {
    case 1:
        return GL_ALPHA;
    case 3:
        return GL_RGB;
    case 4:
        return GL_RGBA;
    default:
        std::fprintf(stderr, "bpp of png-image not supported (%d)\n", components);
        std::fflush(stderr);
        if (fileName)
            canopy::reportFile(fileName, "has %d channels; a picture needs 1, 3 or 4", components);
        return 0;
    }
}

GLint wrapFor(unsigned flags) {
    if (flags & TEX_CLAMP)
        return GL_CLAMP;
    if (flags & TEX_CLAMP_TO_EDGE)
        return GL_CLAMP_TO_EDGE;
    return GL_REPEAT;
}

// Magnification, then minification. The constructors differ only in the
// minification filter chosen under TEX_NEAREST and TEX_BILINEAR.
void setFilters(GLenum target, unsigned flags, GLint nearestMin, GLint bilinearMin) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, (flags & TEX_NEAREST) ? GL_NEAREST : GL_LINEAR);
    GLint minFilter = GL_LINEAR_MIPMAP_LINEAR;
    if (flags & TEX_NEAREST)
        minFilter = nearestMin;
    else if (flags & TEX_BILINEAR)
        minFilter = bilinearMin;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
}

void setWrap(GLenum target, unsigned flags) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapFor(flags));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapFor(flags));
}

// Our buffers are tightly packed, but the GL's default row alignment is 4 bytes:
// an RGB or alpha row whose length is not a multiple of 4 would be read past its
// end. Uploads happen with alignment 1, and the caller's setting comes back after.
struct TightlyPackedRows {
    TightlyPackedRows() {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TightlyPackedRows() { glPopClientAttrib(); }
    TightlyPackedRows(const TightlyPackedRows&) = delete;
    TightlyPackedRows& operator=(const TightlyPackedRows&) = delete;
};

// One 2D image (a plain texture, a rectangle or a cube face) from a loaded buffer.
void upload2D(GLenum target, GLenum format, int width, int height, unsigned flags,
              const unsigned char* pixels) {
    TightlyPackedRows packing;
    if (flags & TEX_AUTO_MIPMAP)
        glTexImage2D(target, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    else
        gluBuild2DMipmaps(target, format, width, height, format, GL_UNSIGNED_BYTE, pixels);
}

} // namespace

std::string canopy::cubeMapFaceName(const char* pattern, const char* suffix) {
    // Rewrite the pattern so that its only conversion is the first "%s", then let
    // snprintf do the bounded formatting into the face name's 1024 characters.
    std::string safe;
    bool suffixUsed = false;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            safe += *p;
        } else if (p[1] == '%') {
            safe += "%%";
            ++p;
        } else if (p[1] == 's' && !suffixUsed) {
            safe += "%s";
            suffixUsed = true;
            ++p;
        } else {
            safe += "%%";
        }
    }
    char name[1024];
    std::snprintf(name, sizeof name, safe.c_str(), suffix);
    return name;
}

Texture::Texture(const char* fileName, GLenum target, unsigned flags) : target(target) {
    glGenTextures(1, &id);
    glBindTexture(target, id);

    setFilters(target, flags, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST);
    setWrap(target, flags);
    glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);

    if (target == GL_TEXTURE_1D || target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_NV) {
        unsigned char* pixels = load(fileName, &width, &height, &components);
        if (!pixels) {
            // The loader has said why; keep the name and parameters, hold no image.
            width = height = components = 0;
            return;
        }
        const GLenum format = formatFor(components, fileName);
        if (format != 0) {
            if (target == GL_TEXTURE_1D) {
                // A 1D texture takes the first row: the top of the picture.
                TightlyPackedRows packing;
                if (flags & TEX_AUTO_MIPMAP)
                    glTexImage1D(GL_TEXTURE_1D, 0, format, width, 0, format, GL_UNSIGNED_BYTE,
                                 pixels);
                else
                    gluBuild1DMipmaps(GL_TEXTURE_1D, format, width, format, GL_UNSIGNED_BYTE,
                                      pixels);
            } else {
                upload2D(target, format, width, height, flags, pixels);
            }
        }
        delete[] pixels;
    } else if (target == GL_TEXTURE_CUBE_MAP) {
        for (const CubeFace& face : kCubeFaces) {
            const std::string faceName = canopy::cubeMapFaceName(fileName, face.suffix);
            unsigned char* pixels = load(faceName.c_str(), &width, &height, &components);
            if (!pixels) {
                // The remaining faces stay empty, as after a refused texel size.
                width = height = components = 0;
                return;
            }
            const GLenum format = formatFor(components, faceName.c_str());
            if (format == 0) {
                delete[] pixels;
                return;
            }
            upload2D(face.target, format, width, height, flags, pixels);
            delete[] pixels;
        }
    }
}

bool canopy::decodePicture(const char* fileName, PictureData& picture) {
    int width = 0, height = 0, components = 0;
    unsigned char* pixels = Texture::load(fileName, &width, &height, &components);
    if (!pixels)
        return false; // the reader has named the file and the problem
    if (components != 1 && components != 3 && components != 4) {
        canopy::reportFile(fileName, "has %d channels; a picture needs 1, 3 or 4", components);
        delete[] pixels;
        return false;
    }
    picture.pixels.reset(pixels);
    picture.width = width;
    picture.height = height;
    picture.components = components;
    return true;
}

namespace {

// The picture's level 0 (and its mipmaps) into the texture bound to `target`.
void uploadBound(GLenum target, const canopy::PictureData& picture, unsigned flags) {
    const GLenum format = formatFor(picture.components);
    const unsigned char* pixels = picture.pixels.get();
    if (target == GL_TEXTURE_1D) {
        // A 1D texture takes the first row: the top of the picture.
        TightlyPackedRows packing;
        if (flags & TEX_AUTO_MIPMAP)
            glTexImage1D(GL_TEXTURE_1D, 0, format, picture.width, 0, format, GL_UNSIGNED_BYTE,
                         pixels);
        else
            gluBuild1DMipmaps(GL_TEXTURE_1D, format, picture.width, format, GL_UNSIGNED_BYTE,
                              pixels);
    } else {
        upload2D(target, format, picture.width, picture.height, flags, pixels);
    }
}

bool flatTarget(GLenum target) {
    return target == GL_TEXTURE_1D || target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_NV;
}

} // namespace

bool canopy::uploadPicture(Texture& texture, const PictureData& picture, unsigned flags) {
    const GLenum target = texture.target;
    if (!flatTarget(target))
        return false;
    // The caller's binding comes back afterwards.
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(target, texture.id);
    uploadBound(target, picture, flags);
    glPopAttrib();
    texture.width = picture.width;
    texture.height = picture.height;
    texture.components = picture.components;
    return true;
}

bool canopy::reloadTexture(Texture& texture, const char* fileName, unsigned flags) {
    if (!flatTarget(texture.target))
        return false;
    PictureData picture;
    return decodePicture(fileName, picture) && uploadPicture(texture, picture, flags);
}

GLuint canopy::makePictureTexture(const PictureData& picture, GLenum target, unsigned flags) {
    if (!flatTarget(target))
        return 0;
    GLuint id = 0;
    glPushAttrib(GL_TEXTURE_BIT);
    glGenTextures(1, &id);
    glBindTexture(target, id);
    // As the file constructor sets them up.
    setFilters(target, flags, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST);
    setWrap(target, flags);
    glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
    uploadBound(target, picture, flags);
    glPopAttrib();
    glFinish();
    return id;
}

namespace {

// The next mipmap level of `from` (w x h texels of `components` bytes): each texel
// the rounded mean of the 2 x 2 (or 2 x 1 at a side of 1) texels it covers.
std::vector<unsigned char> halved(const unsigned char* from, int w, int h, int components) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    const int sx = w > 1 ? 2 : 1, sy = h > 1 ? 2 : 1;
    std::vector<unsigned char> to(static_cast<std::size_t>(nw) * nh * components);
    const std::size_t row = static_cast<std::size_t>(w) * components;
    for (int y = 0; y < nh; ++y) {
        const unsigned char* r0 = from + static_cast<std::size_t>(y) * sy * row;
        const unsigned char* r1 = sy > 1 ? r0 + row : r0;
        unsigned char* out = to.data() + static_cast<std::size_t>(y) * nw * components;
        for (int x = 0; x < nw; ++x) {
            const std::size_t a = static_cast<std::size_t>(x) * sx * components;
            const std::size_t b = sx > 1 ? a + components : a;
            for (int c = 0; c < components; ++c)
                out[static_cast<std::size_t>(x) * components + c] = static_cast<unsigned char>(
                    (r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
        }
    }
    return to;
}

} // namespace

GLuint canopy::buildPictureTexture(const PictureData& picture, GLenum target, unsigned flags,
                                   const std::function<void()>& between) {
    if (target != GL_TEXTURE_2D)
        return makePictureTexture(picture, target, flags);
    // Pieces of about 4 MiB: a millisecond or two each.
    constexpr std::size_t kPieceBytes = 4u << 20;
    const GLenum format = formatFor(picture.components);
    const int components = picture.components;
    GLuint id = 0;
    glPushAttrib(GL_TEXTURE_BIT);
    TightlyPackedRows packing;
    glGenTextures(1, &id);
    glBindTexture(target, id);
    setFilters(target, flags, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST);
    setWrap(target, flags);
    // Every level is given here; the GL must not work them out again at each piece.
    glTexParameteri(target, GL_GENERATE_MIPMAP, GL_FALSE);
    int levels = 1;
    for (int w = picture.width, h = picture.height; w > 1 || h > 1; ++levels) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // The storage of every level first: with a mipmapped filter level 0 allocates
    // the whole chain, and the rest find their place in it.
    for (int level = 0, w = picture.width, h = picture.height; level < levels; ++level) {
        glTexImage2D(target, level, format, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        if (level == 0)
            between();
    }
    std::vector<unsigned char> kept;
    const unsigned char* pixels = picture.pixels.get();
    int w = picture.width, h = picture.height;
    for (int level = 0; level < levels; ++level) {
        const std::size_t row = static_cast<std::size_t>(w) * components;
        const int rows = static_cast<int>(std::max<std::size_t>(1, kPieceBytes / row));
        for (int y = 0; y < h; y += rows) {
            glTexSubImage2D(target, level, 0, y, w, std::min(rows, h - y), format, GL_UNSIGNED_BYTE,
                            pixels + static_cast<std::size_t>(y) * row);
            glFlush();
            between();
        }
        if (level + 1 < levels) {
            std::vector<unsigned char> next = halved(pixels, w, h, components);
            kept.swap(next);
            pixels = kept.data();
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
    // As a fresh texture has it, for the next picture uploaded in place.
    glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
    glPopAttrib();
    glFinish();
    return id;
}

void canopy::adoptPicture(Texture& texture, GLuint name, const PictureData& picture) {
    glDeleteTextures(1, &texture.id);
    texture.id = name;
    texture.width = picture.width;
    texture.height = picture.height;
    texture.components = picture.components;
}

Texture::Texture(int width, int height, int components, GLenum target, unsigned flags)
    : width(width), height(height), components(components), target(target) {
    const GLenum format = formatFor(components);
    if (format == 0)
        return; // no GL name: id stays 0, and deleting name 0 is harmless
    glGenTextures(1, &id);
    glBindTexture(target, id);

    setFilters(target, flags, GL_NEAREST, GL_LINEAR);
    setWrap(target, flags);
    if (flags & TEX_AUTO_MIPMAP)
        glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);

    if (target == GL_TEXTURE_1D) {
        glTexImage1D(GL_TEXTURE_1D, 0, format, width, 0, format, GL_UNSIGNED_BYTE, nullptr);
    } else if (target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_NV) {
        glTexImage2D(target, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    } else if (target == GL_TEXTURE_CUBE_MAP) {
        for (const CubeFace& face : kCubeFaces)
            glTexImage2D(face.target, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE,
                         nullptr);
    }
}

Texture::~Texture() {
    glDeleteTextures(1, &id);
}

void Texture::bind() {
    glBindTexture(target, id);
}

void Texture::enable() {
    glEnable(target);
}

void Texture::disable() {
    glDisable(target);
}

void Texture::copyFrameBuffer(GLenum target) {
    glCopyTexSubImage2D(target ? target : this->target, 0, 0, 0, 0, 0, width, height);
}

void Texture::drawQuad(float x0, float y0, float x1, float y1) {
    // Rectangle textures are addressed in texels, all others in 0..1.
    const bool rectangle = target == GL_TEXTURE_RECTANGLE_NV;
    const float s = rectangle ? static_cast<float>(width) : 1.0f;
    const float t = rectangle ? static_cast<float>(height) : 1.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(s, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(s, t);
    glVertex2f(x1, y1);
    glTexCoord2f(0, t);
    glVertex2f(x0, y1);
    glEnd();
}

unsigned char* Texture::load(const char* fileName, int* width, int* height, int* components) {
    const char* dot = std::strrchr(fileName, '.');
    if (!dot) {
        // No line end here: that is how this refusal has always read.
        std::fprintf(stderr, "Texture::load(): unknown format of \"%s\" file", fileName);
        return nullptr;
    }
    if (std::strcmp(dot, ".png") == 0)
        return loadPNG(fileName, width, height, components);
    if (std::strcmp(dot, ".jpg") == 0)
        return loadJPEG(fileName, width, height, components);
    std::fprintf(stderr, "Texture::load(): unknown format of %s\n", fileName);
    std::fflush(stderr);
    return nullptr;
}
