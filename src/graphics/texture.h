// Texture: one OpenGL texture with the size of the image it holds, and the image
// file readers behind it (PNG via libpng, JPEG via libjpeg).
// Needs a current GL context for everything but Texture::load.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>

// Bits of the `flags` argument of both constructors.
enum : unsigned {
    TEX_NEAREST = 2,        // nearest-texel filtering; wins over TEX_BILINEAR
    TEX_BILINEAR = 4,       // linear filtering, no blending between mipmap levels
    TEX_AUTO_MIPMAP = 16,   // level 0 uploaded once, the GL builds the mipmaps
    TEX_CLAMP = 32,         // GL_CLAMP; wins over TEX_CLAMP_TO_EDGE
    TEX_CLAMP_TO_EDGE = 64, // GL_CLAMP_TO_EDGE
};

#ifndef GL_TEXTURE_RECTANGLE_NV
#define GL_TEXTURE_RECTANGLE_NV 0x84F5
#endif

class Texture {
  public:
    int width = 0;      // texels across
    int height = 0;     // texels down
    int components = 0; // bytes per texel: 1 (GL_ALPHA), 3 (GL_RGB) or 4 (GL_RGBA)
    GLenum target = 0;  // binding target
    GLuint id = 0;      // GL texture name

    // Made from an image file. For GL_TEXTURE_CUBE_MAP, fileName holds one "%s"
    // that becomes "px", "nx", "py", "ny", "pz", "nz" in turn.
    Texture(const char* fileName, GLenum target, unsigned flags);
    // Storage of the given size without pixels.
    Texture(int width, int height, int components, GLenum target, unsigned flags);
    ~Texture();

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    void bind();
    void enable();
    void disable();
    // Copies the lower-left width x height pixels of the read buffer into level 0
    // of the texture bound to `target` (0: this texture's own target).
    void copyFrameBuffer(GLenum target);
    // One textured quad; neither binds nor enables.
    void drawQuad(float x0, float y0, float x1, float y1);

    // Reads a PNG or JPEG file (chosen by extension) into a new[] buffer, rows top
    // first, tightly packed, one byte per channel. Null on failure, with one
    // message on standard error.
    static unsigned char* load(const char* fileName, int* width, int* height, int* components);
};

unsigned char* loadPNG(const char* fileName, int* width, int* height, int* components);
unsigned char* loadJPEG(const char* fileName, int* width, int* height, int* components);

namespace canopy {

// The flags of every picture the score loads but the credits' (TEX_BILINEAR): mipmaps
// built by the GL from level 0, linear filtering, repeating. 8 is examined by
// neither constructor; the loaders have always passed it with TEX_AUTO_MIPMAP.
inline constexpr unsigned kPictureTextureFlags = TEX_AUTO_MIPMAP | 8; // 24

// The readers refuse larger images (one message, null) so that a hostile header
// cannot make us allocate without bound: at most 16384 texels a side and 64 Mi
// texels in all (8192 x 8192), which is at most 256 MiB of RGBA.
inline constexpr unsigned long kMaxImageSide = 16384;
inline constexpr unsigned long kMaxImageTexels = 64ul * 1024 * 1024;
inline bool imageSizeAllowed(unsigned long width, unsigned long height) {
    return width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImageTexels;
}

// Replaces the picture of `texture` with the image in `fileName`, keeping its GL
// name, target and parameters: whoever holds the texture draws the new picture
// from then on. `flags` are the ones it was made with (they choose how the
// mipmaps are built). A file that fails to load, or holds a texel size a texture
// cannot take, leaves the texture as it was, after one line on standard error
// naming the file. 1D, 2D and rectangle textures; false for a cube map.
bool reloadTexture(Texture& texture, const char* fileName, unsigned flags);

// reloadTexture in two halves, so that the file can be read off the frame loop.
struct PictureData {
    int width = 0;                           // texels across
    int height = 0;                          // texels down
    int components = 0;                      // 1, 3 or 4
    std::unique_ptr<unsigned char[]> pixels; // Texture::load's rows
};

// Texture::load into `picture`, refusing a texel size a texture cannot take: false
// after one line naming the file. No GL; any thread.
bool decodePicture(const char* fileName, PictureData& picture);

// The second half of reloadTexture: `picture` into `texture` on its own GL name.
// False (and nothing changed) for a cube map.
bool uploadPicture(Texture& texture, const PictureData& picture, unsigned flags);

// A new GL texture holding `picture` exactly as Texture(file, target, flags) would
// hold the file, made in whichever context is current (one sharing the score's
// textures) and finished there, so the score's context can draw it at once. 0 for
// a cube map.
GLuint makePictureTexture(const PictureData& picture, GLenum target, unsigned flags);

// makePictureTexture for a 2D picture in small steps, for a thread of its own whose
// context shares the score's textures: each GL call is short (but the one that
// allocates the texture) and `between` runs after each, so the frame loop's context,
// which waits for the shared textures while any call is in progress, gets in. The
// mipmaps are worked out here (a box filter of each 2 x 2 texels), not by the GL.
// Other targets go through makePictureTexture in one step.
GLuint buildPictureTexture(const PictureData& picture, GLenum target, unsigned flags,
                           const std::function<void()>& between);

// Puts `name` (from makePictureTexture, same target) in the place of the picture of
// `texture`: whoever holds the texture draws it from then on; the old GL name goes.
void adoptPicture(Texture& texture, GLuint name, const PictureData& picture);

// The file name of one cube-map face: `pattern` with its first "%s" replaced by
// `suffix`, as sprintf would, cut to 1023 characters. "%%" gives "%" as in printf;
// every other "%" (another conversion, a second "%s", a lone one at the end) is
// kept literally, so a name can never make the formatting read arguments it lacks.
std::string cubeMapFaceName(const char* pattern, const char* suffix);

} // namespace canopy
