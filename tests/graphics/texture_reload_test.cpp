// reloadTexture in a real Mesa context: the picture is replaced on the same GL
// name with what a fresh texture of the same file, target and flags holds (every
// mipmap level), a new size included; a broken file or an unusable texel size
// leaves the texture as it was, after one line naming the file.
#include "graphics/texture.h"
#include "support/gl_context.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A picture whose texels differ across it, so every mipmap level tells.
std::vector<std::uint8_t> rampImage(int w, int h, int seed) {
    // The cast comes before the multiplication, so the whole product is computed in size_t. A 64 x
    // 32 picture takes 64 * 32 * 4 = 8192 bytes.
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other without padding: in a picture 64 wide, texel (1, 2) starts at
            // byte (2 * 64 + 1) * 4 = 516.
            std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // The casts wrap modulo 256: with seed 1, x = 37 gives 260, stored as 4. The seed
            // moves only red and green, which is enough to tell two pictures of one size apart.
            p[0] = static_cast<std::uint8_t>(x * 7 + seed);
            p[1] = static_cast<std::uint8_t>(y * 11 + seed * 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 5);
            p[3] = static_cast<std::uint8_t>(255 - x * 3);
        }
    return rgba;
}

// Every level of the bound 2D texture, RGBA, with its size.
std::vector<std::vector<std::uint8_t>> levelsOf(GLuint id) {
    // llvmpipe writes the mipmap levels on its own threads: wait for them.
    glFinish();
    // The texture stays bound on return, so a test that checks the caller's binding has to do so
    // before calling this.
    glBindTexture(GL_TEXTURE_2D, id);
    std::vector<std::vector<std::uint8_t>> levels;
    // The loop needs no level count: a level without an image reports size 0 and ends it, and so
    // does the 1 x 1 level. A 128 x 64 texture yields eight entries, a texture without an image
    // none.
    for (int level = 0;; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w == 0 || h == 0)
            break;
        // The two extra bytes in front hold the level's size, so levels of equal area but
        // different shape, such as 8 x 2 and 4 x 4, compare as different. One byte each is enough
        // for the sizes used here, at most 128.
        std::vector<std::uint8_t> texels(static_cast<size_t>(w) * h * 4 + 2);
        texels[0] = static_cast<std::uint8_t>(w);
        texels[1] = static_cast<std::uint8_t>(h);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data() + 2);
        levels.push_back(texels);
        if (w == 1 && h == 1)
            break;
    }
    return levels;
}

// Like levelsOf, this leaves the texture bound. Values are compared by position, so the order of
// the names matters only in being the same for each call.
std::vector<GLint> parametersOf(GLuint id) {
    glBindTexture(GL_TEXTURE_2D, id);
    std::vector<GLint> values;
    const GLenum names[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                            GL_TEXTURE_WRAP_T, 0x8191 /* GL_GENERATE_MIPMAP */};
    for (GLenum p : names) {
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
        values.push_back(v);
    }
    return values;
}

} // namespace

TEST(TextureReload, ReplacesThePictureOnTheSameNameAsAFreshTextureWouldHoldIt) {
    canopy_test::resetGlState();
    const std::string dir = canopy_test::tempDir("texture-reload");
    const std::string file = dir + "/picture.png";
    for (unsigned flags : {24u, static_cast<unsigned>(TEX_BILINEAR)}) {
        SCOPED_TRACE(flags);
        // Each round writes the small picture again, because the round before left the 128 x 64
        // one in the same file.
        ASSERT_TRUE(canopy_test::writePng(file, 64, 32, 4, rampImage(64, 32, 1)));
        Texture texture(file.c_str(), GL_TEXTURE_2D, flags);
        const GLuint name = texture.id;
        const std::vector<GLint> parameters = parametersOf(name);

        ASSERT_TRUE(canopy_test::writePng(file, 128, 64, 4, rampImage(128, 64, 2)));
        // parametersOf has just bound the texture. Without this unbinding, a reload that left its
        // own binding behind could not be told from one that restored the caller's.
        glBindTexture(GL_TEXTURE_2D, 0);
        ASSERT_TRUE(canopy::reloadTexture(texture, file.c_str(), flags));
        // Starting at -1 keeps a failed query from passing as binding 0. The check stands before
        // parametersOf and levelsOf, since both change the binding.
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0) << "the caller's binding is left alone";
        EXPECT_EQ(texture.id, name);
        EXPECT_EQ(texture.target, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_EQ(texture.width, 128);
        EXPECT_EQ(texture.height, 64);
        EXPECT_EQ(texture.components, 4);
        EXPECT_EQ(parametersOf(name), parameters);

        // Loaded from the file as it is now, so it holds the second picture under a name of its
        // own and serves as the reference for every level.
        Texture fresh(file.c_str(), GL_TEXTURE_2D, flags);
        EXPECT_EQ(levelsOf(name), levelsOf(fresh.id)) << "every mipmap level as a fresh load";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(TextureReload, ABrokenFileLeavesTheTextureAsItWasAfterOneLine) {
    canopy_test::resetGlState();
    const std::string dir = canopy_test::tempDir("texture-reload-broken");
    const std::string file = dir + "/picture.png";
    ASSERT_TRUE(canopy_test::writePng(file, 16, 16, 4, rampImage(16, 16, 3)));
    Texture texture(file.c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    const auto before = levelsOf(texture.id);

    struct Case {
        const char* name;
        std::string bytes; // the file's new contents; empty: write a grey-and-alpha PNG
        const char* says;
    } cases[] = {
        {"cut in half", "", "picture.png"},
        {"not a picture", "plain text, not a PNG", "wrong signature"},
        {"grey and alpha", "", "has 2 channels"},
    };
    std::FILE* f = std::fopen(file.c_str(), "rb");
    std::string whole(4096, '\0');
    whole.resize(std::fread(whole.data(), 1, whole.size(), f));
    std::fclose(f);
    cases[0].bytes = whole.substr(0, whole.size() / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty()) {
            ASSERT_TRUE(
                canopy_test::writePng(file, 8, 8, 2, std::vector<std::uint8_t>(8 * 8 * 2, 7)));
        } else {
            std::FILE* out = std::fopen(file.c_str(), "wb");
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
            std::fclose(out);
        }
        testing::internal::CaptureStderr();
        EXPECT_FALSE(canopy::reloadTexture(texture, file.c_str(), canopy::kPictureTextureFlags));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("picture.png"), std::string::npos) << err;
        EXPECT_EQ(texture.width, 16);
        EXPECT_EQ(texture.components, 4);
        EXPECT_EQ(levelsOf(texture.id), before);
    }
}

namespace {

// The widest difference between two textures' levels, texel by texel; -1 when the
// levels' count or sizes differ.
int widestLevelDifference(const std::vector<std::vector<std::uint8_t>>& a,
                          const std::vector<std::vector<std::uint8_t>>& b) {
    if (a.size() != b.size())
        return -1;
    int widest = 0;
    for (std::size_t level = 0; level < a.size(); ++level) {
        if (a[level].size() != b[level].size() || a[level][0] != b[level][0] ||
            a[level][1] != b[level][1])
            return -1;
        for (std::size_t i = 2; i < a[level].size(); ++i)
            widest = std::max(widest, std::abs(a[level][i] - b[level][i]));
    }
    return widest;
}

} // namespace

// A picture made in pieces (as the reading thread makes a large one) holds what a
// fresh texture of the file holds: the same parameters, the same levels, level 0
// exactly and the mipmaps within one step (the GL works its own out); put in place,
// the texture's old name is given back.
TEST(TextureReload, APictureMadeInPiecesHoldsWhatAFreshTextureHolds) {
    canopy_test::resetGlState();
    const std::string file = canopy_test::tempDir("texture-pieces") + "/picture.png";
    struct Case {
        int w, h;
        unsigned flags;
        int within; // mipmaps' widest difference allowed
    } cases[] = {
        {128, 64, canopy::kPictureTextureFlags, 1},
        {128, 64, TEX_BILINEAR, 1},
        {2048, 1024, canopy::kPictureTextureFlags, 1}, // level 0 in two pieces
        {96, 40, canopy::kPictureTextureFlags, 255},   // odd halves: the sizes alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " flags " +
                     std::to_string(c.flags));
        ASSERT_TRUE(canopy_test::writePng(file, c.w, c.h, 4, rampImage(c.w, c.h, 5)));
        canopy::PictureData picture;
        ASSERT_TRUE(canopy::decodePicture(file.c_str(), picture));
        int pauses = 0;
        const GLuint built =
            canopy::buildPictureTexture(picture, GL_TEXTURE_2D, c.flags, [&] { ++pauses; });
        ASSERT_NE(built, 0u);
        EXPECT_GE(pauses, 2) << "a pause after the allocation and after each piece";
        Texture fresh(file.c_str(), GL_TEXTURE_2D, c.flags);
        EXPECT_EQ(parametersOf(built), parametersOf(fresh.id));
        const auto mine = levelsOf(built), theirs = levelsOf(fresh.id);
        ASSERT_FALSE(mine.empty());
        EXPECT_EQ(mine[0], theirs[0]) << "level 0 exactly";
        const int widest = widestLevelDifference(mine, theirs);
        EXPECT_GE(widest, 0) << "the same levels, of the same sizes";
        EXPECT_LE(widest, c.within);

        Texture held(file.c_str(), GL_TEXTURE_2D, c.flags);
        const GLuint old = held.id;
        canopy::adoptPicture(held, built, picture);
        EXPECT_EQ(held.id, built);
        EXPECT_EQ(held.width, c.w);
        EXPECT_EQ(glIsTexture(old), GL_FALSE);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}
