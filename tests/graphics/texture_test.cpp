// Texture in a real Mesa context: what each flag sets, texel formats, refusals,
// cube-map faces, copyFrameBuffer and drawQuad, read back from the GL.
// Needs Xvfb (tests/support/gl_context.h).
#include "graphics/texture.h"
#include "support/gl_context.h"
#include "support/image_files.h"
#include "support/png_io.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using canopy_test::Bytes;

namespace {

// Fixture for the tests that need a context. SetUp gives each test a reset GL and a directory,
// make() builds a Texture while catching what it prints, and TearDown fails the test if a GL error
// is still pending. Since make() clears the errors of construction, TearDown judges only the GL
// calls that come after the last make().
class TextureTest : public testing::Test {
  protected:
    void SetUp() override {
        canopy_test::resetGlState();
        dir = canopy_test::testTempDir();
    }
    // Both targets are switched off here because a test may leave one enabled:
    // DrawQuadPutsTheFirstRowAtY0 calls enable() and has no disable().
    void TearDown() override {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE_NV);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A texture made with the message it printed, if any.
    template <typename... Args> std::unique_ptr<Texture> make(Args... args) {
        // Capturing has to start before the constructor runs, as the messages are printed during
        // construction. Each call overwrites err, so a test must check it before making the next
        // texture.
        testing::internal::CaptureStderr();
        auto t = std::make_unique<Texture>(args...);
        err = testing::internal::GetCapturedStderr();
        // glGetError hands out one recorded error per call, so it is called until none is left.
        // Otherwise an error from the constructor would surface in TearDown and be blamed on later
        // calls.
        while (glGetError() != GL_NO_ERROR) {
        }
        return t;
    }

    // Writes the picture into the test's directory and returns its path. A failed write is
    // recorded but does not stop the test, so a load error further down may only be its
    // consequence. The same name used twice overwrites the first file.
    std::string png(const std::string& name, int width, int height, int components,
                    const Bytes& pixels) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(canopy_test::writePng(path, width, height, components, pixels));
        return path;
    }

    std::string dir;
    std::string err;
};

// Reads from whichever texture is bound to the target, so the right one must be bound first. A
// failing query writes nothing and leaves -1, which equals none of the filter, wrap or boolean
// values compared with it.
GLint texParameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// A level without an image reports width 0, whereas a rejected query leaves -1. The tests for
// missing images rely on that difference when they expect exactly 0.
GLint levelParameter(GLenum target, GLint level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

// Reads level 0 of the bound texture. The size must cover the whole level, as the GL does not know
// how long the buffer is. With pack alignment 4 a 9-byte row would be padded to 12, so two such
// rows would end at byte 21 of an 18-byte buffer.
Bytes texImage(GLenum target, GLenum format, size_t size) {
    Bytes out(size, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// v & (v - 1) clears the lowest set bit: 4 & 3 is 0, but 5 & 4 is 4. The test for v > 0 keeps out
// 0, which would pass the bit test, and the -1 of a failed query.
bool isPowerOfTwo(GLint v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// [SECTION] Flags

TEST_F(TextureTest, FileConstructorFlags) {
    // 3 x 5 is no power of two: GLU rescales it, the GL's own mipmaps keep it.
    const std::string path = png("odd.png", 3, 5, 3, Bytes(45, 77));
    // What the rows show for a file: adding 2 to 4 turns both filters to nearest, 4 picks the
    // nearest mipmap, 64 alone clamps to the edge, and 32 together with 64 gives GL_CLAMP. 8 alone
    // changes nothing against 0. The last row combines several bits, and 16 there keeps level 0 at
    // the file's size.
    struct Case {
        unsigned flags;
        GLint mag, min, wrap;
        bool levelZeroAsIs;
    } cases[] = {
        {canopy::kPictureTextureFlags, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, true},
        {4, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, false},
        {6, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_REPEAT, false},
        {96, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP, false},
        {64, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE, false},
        {8, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, false},
        {0, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, false},
        {16 | 2 | 4 | 32 | 64, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_CLAMP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto t = make(path.c_str(), GLenum(GL_TEXTURE_2D), c.flags);
        EXPECT_EQ(err, "");
        // The fields hold the file's own size even in the cases where level 0 is rescaled, so they
        // cannot be used as the size of the stored image.
        EXPECT_EQ(t->width, 3);
        EXPECT_EQ(t->height, 5);
        EXPECT_EQ(t->components, 3);
        // With the binding cleared, the queries below can reach this texture only through bind().
        // A binding left over from the constructor would otherwise hide a bind() that does
        // nothing.
        glBindTexture(GL_TEXTURE_2D, 0);
        t->bind();
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.wrap);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), GL_TRUE);
        const GLint w0 = levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH);
        const GLint h0 = levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT);
        if (c.levelZeroAsIs) {
            EXPECT_EQ(w0, 3);
            EXPECT_EQ(h0, 5);
        } else {
            // Any power of two is accepted, so the test does not depend on whether GLU rounds a
            // side up or down.
            EXPECT_TRUE(isPowerOfTwo(w0) && isPowerOfTwo(h0)) << w0 << " x " << h0;
        }
        // Either way a full chain down to 1 x 1 exists.
        EXPECT_GE(levelParameter(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH), 1);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    }
}

// The constructor without a file treats some flags differently. Bit 4 gives plain GL_LINEAR or
// GL_NEAREST minification instead of a mipmap filter, and GL_GENERATE_MIPMAP is on only for
// kPictureTextureFlags, while every file case above has it on.
TEST_F(TextureTest, SizeConstructorFlags) {
    struct Case {
        unsigned flags;
        GLint mag, min, wrap, generate;
    } cases[] = {
        {6, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_FALSE},
        {4, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_FALSE},
        {0, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, GL_FALSE},
        {8, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, GL_FALSE},
        {canopy::kPictureTextureFlags, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, GL_TRUE},
        {96, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP, GL_FALSE},
        {64 | 4, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Width and height differ, so a constructor that swapped them would fail the size checks
        // below.
        auto t = make(16, 8, 4, GLenum(GL_TEXTURE_2D), c.flags);
        EXPECT_EQ(err, "");
        EXPECT_NE(t->id, 0u);
        t->bind();
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.wrap);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), c.generate);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 16);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 8);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    }
}

// [SECTION] Texel formats and refusals

TEST_F(TextureTest, TexelSizesGiveTheirFormats) {
    // An alpha-only texture stores no red at all, hence 0 red bits for one component; an RGB
    // texture likewise has 0 alpha bits.
    struct Case {
        int components;
        GLint format;
        GLint redBits, alphaBits;
    } cases[] = {{1, GL_ALPHA, 0, 8}, {3, GL_RGB, 8, 0}, {4, GL_RGBA, 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        const std::string path =
            png("format.png", 2, 2, c.components, Bytes(4 * c.components, 200));
        // No bind() follows, so the level queries rely on the constructor leaving its new texture
        // bound.
        auto t = make(path.c_str(), GLenum(GL_TEXTURE_2D), 24u);
        EXPECT_EQ(err, "");
        EXPECT_EQ(t->components, c.components);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), c.format);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE), c.redBits);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE), c.alphaBits);
    }
    // A JPEG always arrives as RGBA.
    const std::string jpg = dir + "/grey.jpg";
    // Written with a single channel, so the RGBA format expected below can only come from the
    // loader widening it.
    ASSERT_TRUE(canopy_test::writeJpegFile(jpg, 2, 2, 1, Bytes(4, 90)));
    auto t = make(jpg.c_str(), GLenum(GL_TEXTURE_2D), 24u);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
}

TEST_F(TextureTest, RowsOfAnyLengthUploadTightlyPacked) {
    // 3 RGB texels are 9 bytes a row and 5 alpha texels 5: the GL's default
    // 4-byte row alignment would shear the picture and read past the buffer.
    Bytes rgb, alpha;
    // The products stay below 256 (17 * 11 = 187 here, 14 * 13 = 182 for alpha), so every byte
    // within a picture is different and a shifted row cannot match by chance.
    for (int i = 0; i < 3 * 3 * 2; ++i)
        rgb.push_back(static_cast<std::uint8_t>(i * 11));
    for (int i = 0; i < 5 * 3; ++i)
        alpha.push_back(static_cast<std::uint8_t>(i * 13));
    // Set explicitly so that the check at the end has a known value to find again. texImage()
    // changes only the pack alignment and does not disturb it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Flag 16 keeps level 0 at 3 x 2, so the bytes read back can equal the bytes written; a
    // rescaled level would have another size and other texels. The temporary path lives until the
    // whole statement ends, which covers the constructor.
    auto t = make(png("rgb.png", 3, 2, 3, rgb).c_str(), GLenum(GL_TEXTURE_2D), 16u);
    EXPECT_EQ(texImage(GL_TEXTURE_2D, GL_RGB, rgb.size()), rgb);
    auto a = make(png("alpha5.png", 5, 3, 1, alpha).c_str(), GLenum(GL_TEXTURE_2D), 16u);
    EXPECT_EQ(texImage(GL_TEXTURE_2D, GL_ALPHA, alpha.size()), alpha);
    // The caller's own setting is back.
    GLint unpack = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(unpack, 4);
}

TEST_F(TextureTest, OneChannelImageDrawsAsAlphaNotGrey) {
    // Grey 64 becomes alpha 64; the colour comes from the current colour (white).
    const std::string path = png("alpha.png", 2, 2, 1, Bytes(4, 64));
    auto t = make(path.c_str(), GLenum(GL_TEXTURE_2D), 24u);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    // Over a black background the result is 255 * 64 / 255 + 0 = 64 in each channel. On another
    // background the expected values below would not hold.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    t->enable();
    t->bind();
    t->drawQuad(-1, -1, 1, 1);
    t->disable();
    const canopy_test::Rgba p = canopy_test::pixelAt(400, 300);
    // The tolerance of 2 leaves room for rounding in blending and in the colour buffer.
    EXPECT_NEAR(p.r, 64, 2);
    EXPECT_NEAR(p.g, 64, 2);
    EXPECT_NEAR(p.b, 64, 2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextureTest, TwoChannelsAreRefusedWithTheirCount) {
    const std::string path = png("grey_alpha.png", 2, 2, 2, Bytes(8, 100));
    auto t = make(path.c_str(), GLenum(GL_TEXTURE_2D), 24u);
    // The design's line as it is, then ours naming the file.
    EXPECT_EQ(err, "bpp of png-image not supported (2)\n" + path +
                       ": has 2 channels; a picture needs 1, 3 or 4\n");
    EXPECT_NE(t->id, 0u);
    // A generated name counts as a texture only once it has been bound, so this shows that the
    // constructor went on to bind it despite the refusal.
    EXPECT_TRUE(glIsTexture(t->id));
    t->bind();
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0); // no image
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

    // With a size instead of a file, a refused component count leaves id at 0, unlike the refused
    // file above, which keeps its name. The components field still holds the rejected number, so
    // id is the one to test for success, and the message has no second line as there is no file to
    // name.
    for (int components : {2, 0, 5, -1}) {
        SCOPED_TRACE(components);
        auto sized = make(4, 4, components, GLenum(GL_TEXTURE_2D), 0u);
        EXPECT_EQ(err, "bpp of png-image not supported (" + std::to_string(components) + ")\n");
        EXPECT_EQ(sized->id, 0u);
        EXPECT_EQ(sized->components, components);
    }
}

TEST_F(TextureTest, FailedLoadKeepsNameAndParametersWithoutImage) {
    const std::string path = dir + "/missing.png";
    // Both flags ask for something other than the GL's defaults, which are linear magnification
    // and repeat. The values read back therefore prove that the parameters were set although the
    // load failed.
    auto t = make(path.c_str(), GLenum(GL_TEXTURE_2D), unsigned(TEX_NEAREST | TEX_CLAMP));
    EXPECT_EQ(err, "error open PNG file \"" + path + "\"\n");
    EXPECT_EQ(t->width, 0);
    EXPECT_EQ(t->height, 0);
    EXPECT_EQ(t->components, 0);
    ASSERT_NE(t->id, 0u);
    glBindTexture(GL_TEXTURE_2D, 0);
    t->bind();
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);

    // A CMYK JPEG: the loader wrote sizes but gave no buffer; they are zeroed too.
    const std::string cmyk = dir + "/cmyk.jpg";
    ASSERT_TRUE(canopy_test::writeJpegFile(cmyk, 2, 2, 4, Bytes(16, 30)));
    auto c = make(cmyk.c_str(), GLenum(GL_TEXTURE_2D), 24u);
    EXPECT_EQ(c->width, 0);
    EXPECT_EQ(c->components, 0);
    EXPECT_NE(c->id, 0u);
}

// [SECTION] Targets

TEST_F(TextureTest, OneDimensionalTakesTheTopRow) {
    // Rows: top (1, 2, 3) (4, 5, 6), bottom (7, 8, 9) (10, 11, 12).
    const std::string path = png("row.png", 2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // 16 uploads the row directly and 0 goes through GLU. A width of 2 is already a power of two,
    // so neither way may alter the texels.
    for (unsigned flags : {16u, 0u}) {
        SCOPED_TRACE(flags);
        auto t = make(path.c_str(), GLenum(GL_TEXTURE_1D), flags);
        EXPECT_EQ(err, "");
        t->bind();
        EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 2);
        EXPECT_EQ(texImage(GL_TEXTURE_1D, GL_RGB, 6), (Bytes{1, 2, 3, 4, 5, 6}));
    }
    // One component gives GL_ALPHA for this target too, as it does for 2D.
    auto sized = make(32, 1, 1, GLenum(GL_TEXTURE_1D), 0u);
    EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 32);
    EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_ALPHA);
}

TEST_F(TextureTest, OtherTargetGetsNameAndNoImage) {
    const std::string path = png("any.png", 2, 2, 3, Bytes(12, 1));
    // The file is a valid 2 x 2 picture, so the width of 0 and the empty message show that this
    // target is passed over silently and not reported as a failed load.
    auto t = make(path.c_str(), GLenum(GL_TEXTURE_3D), 24u);
    EXPECT_EQ(err, "");
    EXPECT_NE(t->id, 0u);
    EXPECT_EQ(t->target, static_cast<GLenum>(GL_TEXTURE_3D));
    EXPECT_EQ(t->width, 0);
    t->bind();
    EXPECT_EQ(levelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH), 0);
}

// Entry i belongs to suffix i in kSuffixes. The two arrays must stay in the same order, and that
// order is also the one in which faces are loaded, as the test with the failing face shows.
const GLenum kFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                          GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                          GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
const char* const kSuffixes[6] = {"px", "nx", "py", "ny", "pz", "nz"};

TEST_F(TextureTest, CubeMapFacesInOrder) {
    for (int i = 0; i < 6; ++i) {
        // Each face gets its own grey, 10 for px up to 60 for nz, so two exchanged faces cannot go
        // unnoticed.
        const auto v = static_cast<std::uint8_t>(10 * (i + 1));
        png(std::string("sky_") + kSuffixes[i] + ".png", 2, 2, 3, Bytes(12, v));
    }
    auto t = make((dir + "/sky_%s.png").c_str(), GLenum(GL_TEXTURE_CUBE_MAP), 24u);
    EXPECT_EQ(err, "");
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->components, 3);
    t->bind();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(kSuffixes[i]);
        const auto v = static_cast<std::uint8_t>(10 * (i + 1));
        EXPECT_EQ(levelParameter(kFaces[i], 0, GL_TEXTURE_WIDTH), 2);
        EXPECT_EQ(texImage(kFaces[i], GL_RGB, 12), Bytes(12, v));
    }
}

TEST_F(TextureTest, CubeMapStopsAtTheFirstFaceThatFails) {
    for (int i = 0; i < 3; ++i)
        png(std::string("part_") + kSuffixes[i] + ".png", 2, 2, 3, Bytes(12, 50));
    // "ny" is grey with alpha: refused; "pz" and "nz" are never read.
    png("part_ny.png", 2, 2, 2, Bytes(8, 50));
    // This file is valid on purpose: an empty pz face then means that loading had stopped, not
    // that the picture was missing or bad. nz is not written at all, so going on to it would add
    // an error line to err.
    png("part_pz.png", 2, 2, 3, Bytes(12, 50));
    auto t = make((dir + "/part_%s.png").c_str(), GLenum(GL_TEXTURE_CUBE_MAP), 16u);
    EXPECT_EQ(err, "bpp of png-image not supported (2)\n" + dir +
                       "/part_ny.png: has 2 channels; a picture needs 1, 3 or 4\n");
    t->bind();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(levelParameter(kFaces[i], 0, GL_TEXTURE_WIDTH), i < 3 ? 2 : 0) << kSuffixes[i];

    // A face that does not load at all: the loader's message, then nothing more.
    for (int i = 0; i < 5; ++i)
        png(std::string("five_") + kSuffixes[i] + ".png", 2, 2, 3, Bytes(12, 50));
    // Only nz is missing, so the failure comes at the last face.
    auto five = make((dir + "/five_%s.png").c_str(), GLenum(GL_TEXTURE_CUBE_MAP), 16u);
    EXPECT_EQ(err, "error open PNG file \"" + dir + "/five_nz.png\"\n");
    // One failed face zeroes the width although five were loaded, while the images already
    // uploaded stay in the texture, as the check of face 4 shows.
    EXPECT_EQ(five->width, 0);
    five->bind();
    EXPECT_EQ(levelParameter(kFaces[4], 0, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(levelParameter(kFaces[5], 0, GL_TEXTURE_WIDTH), 0);
}

// Needs no context, hence no fixture. A doubled percent sign becomes one and is used up by that,
// so "%%s" yields "%s" with nothing inserted. Other conversions, such as %d or %.9999s, are copied
// as they stand and do not count as the first %s. A lone percent sign at the end is kept.
TEST(CubeMapFaceName, OnlyTheFirstPercentSIsAConversion) {
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"data/sky_%s.png", "data/sky_px.png"},
        {"%s", "px"},
        {"no_conversion.png", "no_conversion.png"},
        {"100%%_%s.png", "100%_px.png"},
        {"%s_%s.png", "px_%s.png"},
        {"%d_%n_%x_%s.png", "%d_%n_%x_px.png"},
        {"%.9999s%s", "%.9999spx"},
        {"end%", "end%"},
        {"%%s", "%s"},
        {"%", "%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canopy::cubeMapFaceName(c.pattern, "px"), c.expected) << c.pattern;
    // Bounded like the 1024-character buffer it stands for.
    const std::string longName(2000, 'a');
    // 1023 characters are what a 1024-character buffer holds besides its terminator. The name
    // alone fills them, so the suffix is cut off entirely.
    EXPECT_EQ(canopy::cubeMapFaceName((longName + "%s").c_str(), "px"), longName.substr(0, 1023));
}

TEST_F(TextureTest, SizeConstructorAllocatesEveryTarget) {
    // Cube-map faces have to be square, so width and height are equal here.
    auto cube = make(8, 8, 3, GLenum(GL_TEXTURE_CUBE_MAP), 0u);
    cube->bind();
    for (GLenum face : kFaces)
        EXPECT_EQ(levelParameter(face, 0, GL_TEXTURE_WIDTH), 8);
    // Rectangle textures have a single level, need no power-of-two sides and accept no mipmap
    // filter.
    auto rect = make(640, 480, 4, GLenum(GL_TEXTURE_RECTANGLE_NV), unsigned(TEX_NEAREST));
    rect->bind();
    EXPECT_EQ(levelParameter(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_WIDTH), 640);
    EXPECT_EQ(levelParameter(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_HEIGHT), 480);
}

TEST_F(TextureTest, DeleteGivesTheNameBack) {
    auto t = make(4, 4, 4, GLenum(GL_TEXTURE_2D), 0u);
    // The name is copied first because t is empty after reset().
    const GLuint id = t->id;
    EXPECT_TRUE(glIsTexture(id));
    t.reset();
    EXPECT_FALSE(glIsTexture(id));
}

// [SECTION] Copy and draw

TEST_F(TextureTest, CopyFrameBufferTakesTheLowerLeftCorner) {
    // Lower-left 2 x 2 pixels red, the rest of the screen blue.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor box, so the second clear paints only the 2 x 2 corner red. The
    // scissor must go off again, or later clears would reach just those four pixels.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 2, 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glReadBuffer(GL_BACK);

    auto t = make(4, 4, 3, GLenum(GL_TEXTURE_2D), unsigned(TEX_NEAREST));
    t->bind();
    // With 0 the pixels land in the texture's own target, here GL_TEXTURE_2D; the cube map further
    // down names a face instead. The copy goes to the bound texture, so bind() comes first.
    t->copyFrameBuffer(0);
    const Bytes got = texImage(GL_TEXTURE_2D, GL_RGB, 48);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Row 0 of the texture is the lowest row of the screen, so the red texels have small
            // y. Texel (1, 1) starts at byte (1 * 4 + 1) * 3 = 15.
            const bool red = x < 2 && y < 2;
            const std::uint8_t* p = &got[(y * 4 + x) * 3];
            EXPECT_EQ(p[0], red ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], red ? 0 : 255) << x << "," << y;
        }
    }

    // Another target: only that face of the bound cube map receives the pixels.
    auto cube = make(4, 4, 3, GLenum(GL_TEXTURE_CUBE_MAP), unsigned(TEX_NEAREST));
    cube->bind();
    // Comparing with a snapshot avoids assuming what a newly allocated face contains.
    const Bytes before = texImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_RGB, 48);
    cube->copyFrameBuffer(GL_TEXTURE_CUBE_MAP_POSITIVE_Y);
    EXPECT_EQ(texImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_RGB, 48), got);
    EXPECT_EQ(texImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_RGB, 48), before);
}

TEST_F(TextureTest, DrawQuadPutsTheFirstRowAtY0) {
    // Top row red, green; bottom row blue, white.
    const std::string path =
        png("quad.png", 2, 2, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    auto t = make(path.c_str(), GLenum(GL_TEXTURE_2D), unsigned(TEX_NEAREST | TEX_AUTO_MIPMAP));
    t->enable();
    t->bind();
    // y0 is where the first row goes. With -2 it lies at the bottom, so the lower left shows red
    // and the upper right white, the last texel of the second row. With 2 the rows change places
    // and the same points show blue and green.
    struct Case {
        float y0, y1;
        canopy_test::Rgba lowerLeft, upperRight;
    } cases[] = {
        {-2, 2, {255, 0, 0, 255}, {255, 255, 255, 255}}, // first row at the bottom
        {2, -2, {0, 0, 255, 255}, {0, 255, 0, 255}},     // upper edge as y0: upright
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        t->drawQuad(-2, c.y0, 2, c.y1);
        // A point 1.5 units from the centre lies well inside its quarter of the quad, away from
        // the edges between texels.
        const auto ll = canopy_test::pixelAt(canopy_test::viewToPixelX(-1.5f),
                                             canopy_test::viewToPixelY(-1.5f));
        const auto ur =
            canopy_test::pixelAt(canopy_test::viewToPixelX(1.5f), canopy_test::viewToPixelY(1.5f));
        EXPECT_EQ(std::tie(ll.r, ll.g, ll.b),
                  std::tie(c.lowerLeft.r, c.lowerLeft.g, c.lowerLeft.b));
        EXPECT_EQ(std::tie(ur.r, ur.g, ur.b),
                  std::tie(c.upperRight.r, c.upperRight.g, c.upperRight.b));
        // Outside the quad stays clear.
        EXPECT_EQ(canopy_test::pixelAt(canopy_test::viewToPixelX(-2.5f), 300).r, 0);
    }
}

// This target is addressed from 0 to 640 and 0 to 480 instead of 0 to 1. With coordinates from 0
// to 1 the quad would stay within the first texels and come out red all over.
TEST_F(TextureTest, DrawQuadAddressesRectangleTexturesInTexels) {
    // Four quadrants of 320 x 240 texels: red, green on the first rows, blue, white after.
    auto t = make(640, 480, 3, GLenum(GL_TEXTURE_RECTANGLE_NV), unsigned(TEX_NEAREST));
    Bytes texels(640 * 480 * 3);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Bit 0 tells right from left and bit 1 later rows from first rows: x = 400, y = 300
            // gives 2 + 1 = 3, white.
            const int quadrant = (y < 240 ? 0 : 2) + (x < 320 ? 0 : 1);
            static const std::uint8_t colours[4][3] = {
                {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            std::copy(colours[quadrant], colours[quadrant] + 3, &texels[(y * 640 + x) * 3]);
        }
    }
    // glTexSubImage2D writes to the bound texture, and drawQuad() later samples the same binding,
    // so this one call serves both.
    t->bind();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_NV, 0, 0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE,
                    texels.data());
    t->enable();
    t->drawQuad(-4, -3, 4, 3); // the whole screen
    t->disable();
    // Texel (0, 0) at the lower-left corner, texel (639, 479) at the upper right.
    EXPECT_EQ(canopy_test::pixelAt(10, 10).r, 255);
    // White also has full red, so green must be 0 to tell the red quadrant from the white one; the
    // red check on the blue quadrant does the same.
    EXPECT_EQ(canopy_test::pixelAt(10, 10).g, 0);
    EXPECT_EQ(canopy_test::pixelAt(790, 10).g, 255);
    EXPECT_EQ(canopy_test::pixelAt(10, 590).b, 255);
    EXPECT_EQ(canopy_test::pixelAt(10, 590).r, 0);
    const auto ur = canopy_test::pixelAt(790, 590);
    // The sum reaches 765 only if all three channels are 255.
    EXPECT_EQ(ur.r + ur.g + ur.b, 3 * 255);
}

} // namespace
