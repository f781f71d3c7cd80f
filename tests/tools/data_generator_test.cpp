// canopy-assets, the stand-in data generator: the same bytes on every run,
// every file written whole or not at all, every file readable by the program's
// own readers without a message, and each picture, curve and the model shaped
// for its use. The full soundtrack is checked against the spectrum-trigger
// targets in triggers_report_test.cpp.
#include "assets/mesh.h"
#include "assets/timeline.h"
#include "audio/audio_analysis.h"
#include "facts/data_files.h"
#include "graphics/font.h"
#include "graphics/texture.h"
#include "support/contrast.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

using canopy_test::readFile;

namespace {

using canopy_test::ProgramResult;

namespace files = canopy::files;

const char* const kDataFiles[] = {files::kTree1,       files::kTree2,         files::kAmbientImage,
                                  files::kCircleImage, files::kGradientImage, files::kCreditsImage,
                                  files::kFontImage,   files::kFontMetrics,   files::kAmbientMove,
                                  files::kCircleBlend, files::kCircleMove,    files::kCreditsModel};

ProgramResult generate(const std::vector<std::string>& args) {
    std::vector<std::string> argv{canopy_test::binDir() + "/canopy-assets"};
    argv.insert(argv.end(), args.begin(), args.end());
    return canopy_test::runProgram(argv);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

Picture pictureIn(const std::string& dir, const std::string& name) {
    Picture p;
    EXPECT_TRUE(canopy_test::readPngRgba(dir + "/" + name, p.width, p.height, p.rgba)) << name;
    return p;
}

void expectWrapHasNothingToBlend(const std::string& dir, int scale);

// One generation without music, shared by the tests that only read.
class GeneratedData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = canopy_test::tempDir("assets_generated");
        const ProgramResult r = generate({dir_, "--no-music", "--quiet"});
        status_ = r.status;
        err_ = r.err;
    }
    void SetUp() override { ASSERT_EQ(status_, 0) << err_; }
    static std::string path(const std::string& name) { return dir_ + "/" + name; }

    static Picture picture(const std::string& name) { return pictureIn(dir_, name); }

    static std::string dir_;
    static int status_;
    static std::string err_;
};
std::string GeneratedData::dir_;
int GeneratedData::status_ = -1;
std::string GeneratedData::err_;

TEST(AssetsGenerator, TwoRunsWriteTheSameBytes) {
    const std::string a = canopy_test::tempDir("assets_run_a");
    const std::string b = canopy_test::tempDir("assets_run_b");
    for (const std::string& dir : {a, b}) {
        // A short stretch of the music keeps this quick; the synthesis, mixing
        // and encoding are the same code the full piece runs through.
        const ProgramResult r = generate({dir, "--music-seconds", "6", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
    }
    for (const char* name : kDataFiles) {
        const std::string first = readFile(a + "/" + name);
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == readFile(b + "/" + name)) << name << " differs between runs";
    }
    const std::string music = readFile(a + "/" + files::kMusic);
    EXPECT_GT(music.size(), 100000u);
    EXPECT_TRUE(music == readFile(b + "/" + files::kMusic)) << "the music differs between runs";

    // The LAME tag makes the decoder trim the encoder's delay and padding, so
    // the decoded length is exactly what was rendered.
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(a + "/" + files::kMusic, mono, error)) << error;
    EXPECT_EQ(mono.size(), 6u * 44100u);
}

// Every file name in `dir` and its data folder that a writer left behind.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& folder : {dir, dir + "/" + files::kDataFolder}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().filename().string().find(".tmp") != std::string::npos)
                found.push_back(entry.path().string());
    }
    return found;
}

TEST(AssetsGenerator, ReplacesOldFilesWholeAndFailsWithOneLineLeavingNothingHalfWritten) {
    const std::string d = canopy_test::tempDir("assets_replace");
    std::filesystem::create_directories(d + "/" + files::kDataFolder);
    std::ofstream(d + "/" + files::kTree1) << std::string(2000000, 'x');
    ProgramResult r = generate({d, "--no-music", "--quiet", "--overwrite"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tree = readFile(d + "/" + files::kTree1);
    EXPECT_EQ(tree.substr(1, 3), "PNG");
    EXPECT_LT(tree.size(), 500000u);
    EXPECT_TRUE(leftovers(d).empty()) << leftovers(d)[0];

    // A folder where the credits picture should go: the pictures before it
    // are written, then one line names the file and the run fails.
    std::filesystem::remove(d + "/" + files::kCreditsImage);
    std::filesystem::create_directories(d + "/" + files::kCreditsImage + "/inside");
    r = generate({d, "--no-music", "--quiet", "--overwrite"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(d + "/" + files::kCreditsImage + ": cannot write: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(d + "/" + files::kCreditsImage + "/inside"));
    EXPECT_TRUE(leftovers(d).empty()) << leftovers(d)[0];
}

// Files already there (a user's edited pictures) are kept without --overwrite:
// the first in the data files' list is named in one line, status 2, and nothing
// is written, not even the files that were missing. A link, even a broken one,
// is in the way like a file.
TEST(AssetsGenerator, RefusesToReplaceExistingFilesWithoutOverwrite) {
    const std::string d = canopy_test::tempDir("assets_refuse");
    std::filesystem::create_directories(d + "/" + files::kDataFolder);
    const std::string edited = "my own font, not to be lost\n";
    std::ofstream(d + "/" + files::kFontImage) << edited;
    std::filesystem::create_symlink("nowhere", d + "/" + files::kTree2);
    struct Case {
        std::vector<std::string> args;
        std::string named; // the file the line names
    };
    const Case cases[] = {
        {{d, "--no-music", "--quiet"}, d + "/" + files::kTree2},
        {{d, "--music-seconds", "1"}, d + "/" + files::kTree2},
        {{"--icon", d + "/" + files::kDataFolder}, d + "/" + files::kDataFolder + "/canopy.svg"},
    };
    std::ofstream(d + "/" + files::kDataFolder + "/canopy.svg") << "<svg/>\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramResult r = generate(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.named + ": already exists; add --overwrite to replace it\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readFile(d + "/" + files::kFontImage), edited);
    EXPECT_FALSE(std::filesystem::exists(d + "/" + files::kTree1));
    EXPECT_FALSE(std::filesystem::exists(d + "/" + files::kMusic));
    EXPECT_FALSE(std::filesystem::exists(d + "/" + files::kDataFolder + "/canopy.png"));

    // --overwrite replaces them all.
    const ProgramResult r = generate({d, "--no-music", "--quiet", "--overwrite"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d + "/" + files::kFontImage).substr(1, 3), "PNG");
    EXPECT_TRUE(std::filesystem::is_regular_file(d + "/" + files::kTree2));
    EXPECT_TRUE(leftovers(d).empty()) << leftovers(d)[0];
}

TEST(AssetsGenerator, BadFoldersAndOptionsFailWithOneLine) {
    const std::string d = canopy_test::tempDir("assets_unwritable");
    std::ofstream(d + "/file") << "not a folder";
    ProgramResult r = generate({d + "/file", "--no-music"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(d + "/file/" + files::kDataFolder + ": cannot create the folder: ", 0),
              0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

    r = generate({});
    EXPECT_EQ(r.status, 2);
    r = generate({d, "--music-seconds", "-3"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "canopy-assets: --music-seconds wants a number of seconds up to 600\n");
    r = generate({d, "--bogus"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("canopy-assets: unknown option \"--bogus\"\n", 0), 0u) << r.err;
}

TEST_F(GeneratedData, EveryPictureLoadsThroughTextureLoadWithoutAMessage) {
    struct Expect {
        const char* name;
        int width, height;
    } cases[] = {{files::kTree1, 400, 500},         {files::kTree2, 400, 500},
                 {files::kAmbientImage, 256, 256},  {files::kCircleImage, 256, 256},
                 {files::kGradientImage, 256, 256}, {files::kCreditsImage, 512, 512},
                 {files::kFontImage, 512, 512}};
    for (const Expect& c : cases) {
        int w = 0, h = 0, comps = 0;
        testing::internal::CaptureStderr();
        std::unique_ptr<unsigned char[]> pixels(
            Texture::load(path(c.name).c_str(), &w, &h, &comps));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(pixels) << c.name;
        EXPECT_EQ(err, "") << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        EXPECT_EQ(comps, 4) << c.name;
    }
}

// The trees' quads are 400 x 500 pixels of the 800 x 600 picture, and so are the
// pictures: each pixel centre falls on a texel centre, the mipmaps are never
// read and the repeating wrap blends nothing in at any edge. The ground can then
// run down to the last row, so nothing beneath shows under it, while the quads'
// top edge stays clear.
TEST_F(GeneratedData, TreesStandOnTheBottomEdgeAndStayOffTheOtherEdges) {
    const Picture tr1 = picture(files::kTree1), tr2 = picture(files::kTree2);
    for (const Picture* p : {&tr1, &tr2}) {
        ASSERT_EQ(p->width, 400);
        ASSERT_EQ(p->height, 500);
        // The trunk is solid at the bottom centre; the ground is solid across the
        // whole width on its last rows.
        EXPECT_EQ(p->alpha(200, 480), 255);
        int gaps = 0;
        for (int y = 497; y < 500; ++y)
            for (int x = 0; x < 400; ++x)
                gaps += p->alpha(x, y) != 255;
        EXPECT_EQ(gaps, 0) << "the ground's last rows";
        // Nothing touches the top edge or the sides above the grass, where a copy
        // of the picture would show a straight cut.
        int edge = 0;
        for (int i = 0; i < 400; ++i)
            edge = std::max(edge, p->alpha(i, 0));
        for (int y = 0; y < 460; ++y)
            edge = std::max({edge, p->alpha(0, y), p->alpha(399, y)});
        EXPECT_LE(edge, 8);
        // A crown with leaves and gaps: a fair share of the upper half is covered.
        int covered = 0;
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 400; ++x)
                covered += p->alpha(x, y) > 128;
        EXPECT_GT(covered, 400 * 250 / 10);
        EXPECT_LT(covered, 400 * 250 * 7 / 10);
    }
    int different = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 400; ++x)
            different += (tr1.alpha(x, y) > 128) != (tr2.alpha(x, y) > 128);
    EXPECT_GT(different, 400 * 500 / 10) << "tr2 should be another tree";
}

// Every picture against the flags its loader gives its texture. All of them
// repeat, so a quad's edge blends in the picture's opposite edge, over one texel
// of the highest mipmap level the screen reads (2^level texels of the file) at
// the smallest size the score draws it on the 800 x 600 picture. Those texels
// must be empty, or the same on both sides.
// At --scale N every picture is N times as many texels from the same drawing,
// and the screen reads log2(N) levels higher: the empty texels grow N times.
TEST_F(GeneratedData, EveryPictureLeavesItsRepeatingWrapNothingToBlend) {
    for (int scale : {1, 2, 4}) {
        SCOPED_TRACE("--scale " + std::to_string(scale));
        std::string dir = dir_;
        if (scale != 1) {
            dir = canopy_test::tempDir("assets_scale" + std::to_string(scale));
            const ProgramResult r =
                generate({dir, "--no-music", "--quiet", "--scale", std::to_string(scale)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
        expectWrapHasNothingToBlend(dir, scale);
    }
}

TEST(AssetsGenerator, ScaledPicturesAreTheSameDrawingLarger) {
    const std::string one = canopy_test::tempDir("assets_same1"),
                      four = canopy_test::tempDir("assets_same4");
    ASSERT_EQ(generate({one, "--no-music", "--quiet"}).status, 0);
    ASSERT_EQ(generate({four, "--no-music", "--quiet", "--scale", "4"}).status, 0);
    const struct {
        const char* name;
        double within; // mean alpha difference, 0..255
    } cases[] = {{files::kTree1, 2},
                 {files::kTree2, 2},
                 {files::kAmbientImage, 2},
                 {files::kCircleImage, 3},
                 {files::kGradientImage, 1},
                 // Hinted text snaps to whole pixels of each size: the glyphs move a little.
                 {files::kCreditsImage, 10}};
    for (const auto& [name, within] : cases) {
        SCOPED_TRACE(name);
        int w1 = 0, h1 = 0, w4 = 0, h4 = 0;
        std::vector<std::uint8_t> p1, p4;
        ASSERT_TRUE(canopy_test::readPngRgba(one + "/" + name, w1, h1, p1));
        ASSERT_TRUE(canopy_test::readPngRgba(four + "/" + name, w4, h4, p4));
        ASSERT_EQ(w4, 4 * w1);
        ASSERT_EQ(h4, 4 * h1);
        // Each 4 x 4 block averaged is the small picture's texel, within what
        // antialiasing at two resolutions leaves.
        double total = 0;
        for (int y = 0; y < h1; ++y)
            for (int x = 0; x < w1; ++x) {
                int sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        sum += p4[((static_cast<size_t>(4 * y + j)) * w4 + 4 * x + i) * 4 + 3];
                total += std::abs(sum / 16.0 - p1[(static_cast<size_t>(y) * w1 + x) * 4 + 3]);
            }
        EXPECT_LT(total / (w1 * h1), within) << "mean alpha difference";
    }
    // The font is what its metrics describe, at every scale.
    EXPECT_EQ(readFile(one + "/" + files::kFontImage), readFile(four + "/" + files::kFontImage));
    EXPECT_EQ(readFile(one + "/" + files::kFontMetrics),
              readFile(four + "/" + files::kFontMetrics));
    const ProgramResult r = generate({one, "--no-music", "--scale", "3"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "canopy-assets: --scale wants 1, 2 or 4\n");
}

void expectWrapHasNothingToBlend(const std::string& dir, int scale) {
    enum Edge : unsigned { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8, kAll = 15 };
    struct Case {
        const char* name;
        int clear;      // texels at each listed edge that must be empty
        unsigned empty; // the edges
        const char* why;
    } cases[] = {
        // Drawn at one texel a pixel (above): only the top, the sky, is clear.
        {files::kTree1, 1, kTop, "flags 24, 400 x 500 px for 400 x 500 texels: level 0"},
        {files::kTree2, 1, kTop, "flags 24, 400 x 500 px for 400 x 500 texels: level 0"},
        {files::kAmbientImage, 8, kAll, "flags 24, 60 px at the smallest: levels 2 and 3"},
        {files::kCircleImage, 8, kAll, "flags 24, the moons' 48 px: levels 2 and 3"},
        {files::kGradientImage, 1, kLeft | kRight, "flags 24, magnified: level 0"},
        {files::kCreditsImage, 2, kAll, "bilinear, 319 px, the nearest level: 1"},
        // Glyphs sit at the left and top of their 32-texel cells; across the wrap from
        // the outer ones lie the right columns and the control codes' top row.
        {files::kFontImage, 4, kTop | kRight, "flags 24, 14 px cells: levels 1 and 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.why);
        const Picture p = pictureIn(dir, c.name);
        ASSERT_FALSE(p.rgba.empty());
        // The font is not scaled.
        const int clear = c.name == files::kFontImage ? c.clear : c.clear * scale;
        int top = 0, bottom = 0, left = 0, right = 0;
        for (int i = 0; i < clear; ++i) {
            for (int x = 0; x < p.width; ++x) {
                top = std::max(top, p.alpha(x, i));
                bottom = std::max(bottom, p.alpha(x, p.height - 1 - i));
            }
            for (int y = 0; y < p.height; ++y) {
                left = std::max(left, p.alpha(i, y));
                right = std::max(right, p.alpha(p.width - 1 - i, y));
            }
        }
        EXPECT_TRUE(!(c.empty & kTop) || top == 0) << "top " << top;
        EXPECT_TRUE(!(c.empty & kBottom) || bottom == 0) << "bottom " << bottom;
        EXPECT_TRUE(!(c.empty & kLeft) || left == 0) << "left " << left;
        EXPECT_TRUE(!(c.empty & kRight) || right == 0) << "right " << right;
    }

    // The shadow band is the same on every row, so its top meets its bottom.
    const Picture band = pictureIn(dir, files::kGradientImage);
    for (int x = 0; x < band.width; ++x)
        EXPECT_EQ(band.alpha(x, 0), band.alpha(x, band.height - 1)) << x;
    // The trees' ground repeats across the picture: the wrap from the right column
    // to the left is a seam like any other, not a step in the ground.
    for (const char* name : {files::kTree1, files::kTree2}) {
        const Picture p = pictureIn(dir, name);
        auto seam = [&](int a, int b) {
            int sum = 0;
            for (int y = 460 * scale; y < p.height; ++y)
                sum += std::abs(p.alpha(a, y) - p.alpha(b, y));
            return sum;
        };
        int widest = 0;
        for (int x = 1; x < p.width; ++x)
            widest = std::max(widest, seam(x - 1, x));
        EXPECT_LE(seam(p.width - 1, 0), widest) << name;
        EXPECT_GT(widest, 0) << name;
    }
}

TEST_F(GeneratedData, SpriteAndDiscAreWhiteRoundAndTransparentOutside) {
    for (const char* name : {files::kAmbientImage, files::kCircleImage}) {
        const Picture p = picture(name);
        const float half = p.width / 2.0f;
        int outsideMax = 0, insideMin = 255;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const float r = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
                const std::uint8_t* c = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
                if (r > 0.99f)
                    outsideMax = std::max(outsideMax, static_cast<int>(c[3]));
                if (r < 0.3f)
                    insideMin = std::min(insideMin, static_cast<int>(c[3]));
                // Near white wherever it shows, so the white and red tints read
                // true. (The disc's shading reaches 200 at its rim; Cairo keeps
                // colour premultiplied, so a half-transparent pixel may lose a level
                // or two on the way out.)
                if (c[3] > 64) {
                    EXPECT_GE(c[0], 196) << name;
                    EXPECT_GE(std::min(c[1], c[2]), 120) << name;
                }
            }
        }
        EXPECT_EQ(outsideMax, 0) << name;
        EXPECT_GE(insideMin, 60) << name;
    }
    // The disc: an opaque rim around a paler body with some structure.
    const Picture disc = picture(files::kCircleImage);
    EXPECT_GE(disc.alpha(128 + 105, 128), 200); // r = 0.82
    std::vector<int> body;
    for (int x = 128 + 30; x < 128 + 85; ++x)
        body.push_back(disc.alpha(x, 128 + 7));
    EXPECT_LT(*std::min_element(body.begin(), body.end()), 160);
    EXPECT_GT(*std::max_element(body.begin(), body.end()) -
                  *std::min_element(body.begin(), body.end()),
              30);
}

TEST_F(GeneratedData, ShadowBandIsOpaqueDownTheMiddleAndFadesToNothingAtTheSides) {
    const Picture p = picture(files::kGradientImage);
    for (int y = 0; y < p.height; y += 15) {
        EXPECT_GE(p.alpha(p.width / 2, y), 250);
        EXPECT_LE(p.alpha(0, y), 2);
        EXPECT_LE(p.alpha(p.width - 1, y), 2);
        for (int x = p.width / 2; x + 1 < p.width; ++x) {
            EXPECT_GE(p.alpha(x, y), p.alpha(x + 1, y)) << "not falling at " << x;
            EXPECT_GE(p.alpha(p.width - 1 - x, y), p.alpha(p.width - 2 - x, y));
        }
    }
}

TEST_F(GeneratedData, CreditsPictureHoldsTextInsideItsMargins) {
    const Picture p = picture(files::kCreditsImage);
    ASSERT_EQ(p.width, p.height);
    int ink = 0, border = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int a = p.alpha(x, y);
            ink += a > 128;
            if (x < 12 || y < 12 || x >= p.width - 12 || y >= p.height - 12)
                border = std::max(border, a);
        }
    }
    EXPECT_GT(ink, p.width * p.height / 30);
    EXPECT_LT(ink, p.width * p.height / 3);
    EXPECT_EQ(border, 0);
}

// The credits multiply the picture by olive (0.5, 0.5, 0) at alpha 0.7 and lay it
// over their near-white clear colour (249, 246, 255), the picture's ground where
// it is clear: every solid stroke must read against it at WCAG's 4.5 : 1 for text.
TEST_F(GeneratedData, CreditsPictureReadsAgainstItsGroundUnderTheTint) {
    const Picture p = picture(files::kCreditsImage);
    const int ground[3] = {249, 246, 255};
    const double tint[3] = {0.5, 0.5, 0.0}, opacity = 0.7;
    const double groundLuminance = canopy_test::relativeLuminance(ground[0], ground[1], ground[2]);
    auto tinted = [&](int x, int y) {
        const std::uint8_t* texel = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
        const double a = opacity * texel[3] / 255.0;
        int out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<int>(std::lround(a * tint[c] * texel[c] + (1.0 - a) * ground[c]));
        return canopy_test::relativeLuminance(out[0], out[1], out[2]);
    };
    int solid = 0, clear = 0;
    double worst = 21.0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int a = p.alpha(x, y);
            if (a == 255) {
                ++solid;
                worst = std::min(worst, canopy_test::contrastRatio(tinted(x, y), groundLuminance));
            } else {
                clear += a == 0;
            }
        }
    }
    EXPECT_GT(solid, p.width * p.height / 100) << "the strokes are solid somewhere";
    EXPECT_GT(clear, p.width * p.height / 2);
    EXPECT_GE(worst, 4.5);
}

TEST_F(GeneratedData, FontGlyphsSitAtTheLeftOfTheirCellsWithMatchingWidths) {
    std::ifstream metrics(path(files::kFontMetrics));
    int widths[256];
    ASSERT_EQ(canopy::readFontWidths(metrics, widths), 256);
    const Picture p = picture(files::kFontImage);
    ASSERT_EQ(p.width, 512);
    for (int code = 0; code < 256; ++code) {
        EXPECT_GE(widths[code], 0);
        EXPECT_LE(widths[code], 32);
        const int cx = (code % 16) * 32, cy = (code / 16) * 32;
        int left = 32, right = -1;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (p.alpha(cx + x, cy + y) > 64) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const bool printable = (code >= 33 && code < 127) || (code >= 161 && code != 173);
        if (printable) {
            EXPECT_GE(right, 0) << "no glyph for code " << code;
            EXPECT_LE(left, 6) << "code " << code << " not at the left of its cell";
            EXPECT_LE(right, widths[code] + 2) << "code " << code << " wider than its width";
        }
        if (code < 32) {
            EXPECT_EQ(right, -1) << "control code " << code << " has ink";
        }
    }
    EXPECT_GT(widths[' '], 4);
    EXPECT_GT(widths['W'], widths['i']);
}

TEST_F(GeneratedData, FontDrawsTextThroughTheProgramsFont) {
    ASSERT_NE(canopy_test::glWindow(), nullptr);
    canopy_test::resetGlState();
    testing::internal::CaptureStderr();
    Font font(path(files::kFontImage).c_str(), path(files::kFontMetrics).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    glColor4f(1, 1, 1, 1);
    font.print(100, 300, 32, "Canopy");
    int lit = 0, stray = 0;
    for (int y = 280; y < 350; ++y) {
        for (int x = 60; x < 400; ++x) {
            const bool on = canopy_test::pixelAt(x, y).r > 128;
            const bool inText = x >= 100 && y >= 300 && y < 332 && x < 100 + 6 * 32;
            (inText ? lit : stray) += on;
        }
    }
    EXPECT_GT(lit, 300);
    EXPECT_EQ(stray, 0);
}

TEST_F(GeneratedData, CurvesLoadAndHaveTheShapesTheirEffectsWant) {
    auto load = [&](const char* name, TimeLine& curve) {
        std::ifstream in(path(name));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(curve.load(in, name)) << name;
        const std::string info = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        return info;
    };
    TimeLine ambient, blend, move;
    EXPECT_EQ(load(files::kAmbientMove, ambient), "start diff = 0\n");
    // Written in seconds and in frames: the loader really normalises them.
    EXPECT_EQ(load(files::kCircleBlend, blend), "start diff = 0\nlen diff = 1.4\n");
    EXPECT_EQ(load(files::kCircleMove, move), "start diff = 12\nlen diff = 84\n");

    EXPECT_FLOAT_EQ(ambient.eval(0.0f), 0.0f);
    EXPECT_NEAR(ambient.eval(1.0f), 1.0f, 1e-5);
    EXPECT_NEAR(blend.eval(0.0f), 0.0f, 1e-5);
    EXPECT_NEAR(blend.eval(1.0f), 0.0f, 1e-5);
    float blendMax = 0.0f, previousAmbient = -1.0f, previousMove = -1.0f;
    for (int i = 0; i <= 200; ++i) {
        const float t = i / 200.0f;
        const float a = ambient.eval(t), b = blend.eval(t), m = move.eval(t);
        EXPECT_GE(a, previousAmbient) << "the glide turns back at " << t;
        EXPECT_GE(m, previousMove) << "the drift turns back at " << t;
        EXPECT_GE(b, -1e-4f);
        EXPECT_LE(b, 1.0f + 1e-4f);
        EXPECT_LE(a, 1.0f + 1e-4f);
        blendMax = std::max(blendMax, b);
        previousAmbient = a;
        previousMove = m;
    }
    EXPECT_GT(blendMax, 0.98f);
    EXPECT_NEAR(move.eval(1.0f), 0.8f, 1e-4);
    // Ease in and out: slow at both ends, quick in the middle.
    EXPECT_LT(ambient.eval(0.1f), 0.05f);
    EXPECT_GT(ambient.eval(0.9f), 0.95f);
}

TEST_F(GeneratedData, ModelIsThreeClosedOutwardGroupsAboutOneUnitAcross) {
    testing::internal::CaptureStderr();
    Mesh mesh(path(files::kCreditsModel).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_GE(mesh.groups.size(), 3u);
    size_t triangles = 0;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const MeshGroup& g : mesh.groups) {
        ASSERT_EQ(g.normals.size(), g.vertices.size()) << g.name;
        triangles += g.faces.size();
        double volume = 0.0;
        size_t agreeing = 0;
        for (const MeshFace& f : g.faces) {
            for (int i : {f.i0, f.i1, f.i2}) {
                ASSERT_GE(i, 0);
                ASSERT_LT(static_cast<size_t>(i), g.vertices.size()) << g.name;
            }
            const Vector3 a = g.vertices[f.i0], b = g.vertices[f.i1], c = g.vertices[f.i2];
            const Vector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
            const Vector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                            e1.x * e2.y - e1.y * e2.x};
            const Vector3 s = g.normals[f.i0];
            agreeing += n.x * s.x + n.y * s.y + n.z * s.z > 0.0f;
            volume += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                      a.z * (b.x * c.y - b.y * c.x);
        }
        // Counter-clockwise seen from outside encloses a positive volume; the
        // shading normals lean the same way as the faces.
        EXPECT_GT(volume, 0.0) << g.name;
        EXPECT_GE(agreeing, g.faces.size() * 98 / 100) << g.name;
        for (const Vector3& n : g.normals)
            EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-3) << g.name;
        for (const Vector3& v : g.vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
    }
    EXPECT_GE(triangles, 1000u);
    EXPECT_LE(triangles, 5000u);
    const float across = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    EXPECT_GT(across, 0.8f);
    EXPECT_LT(across, 1.3f);
}

} // namespace

// --icon draws the program's icon alone: the same picture as SVG and as a
// 256 × 256 PNG, transparent outside its rounded square, a red sun above black
// trees inside, and the same bytes on every run. Nothing of the data is written.
TEST(AssetsGenerator, IconIsAnSvgAndA256PixelPngOfTheSamePicture) {
    const std::string d = canopy_test::tempDir("assets_icon");
    ProgramResult r = generate({"--icon", d + "/icons"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_FALSE(std::filesystem::exists(d + "/icons/" + files::kDataFolder));

    const std::string svg = readFile(d + "/icons/canopy.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << svg.substr(0, 80);
    EXPECT_NE(svg.find("width=\"256px\" height=\"256px\""), std::string::npos)
        << svg.substr(0, 300);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(canopy_test::readPngRgba(d + "/icons/canopy.png", width, height, rgba));
    ASSERT_EQ(width, 256);
    ASSERT_EQ(height, 256);
    auto at = [&](int x, int y, int channel) { return rgba[(y * 256 + x) * 4 + channel]; };
    for (auto [x, y] : {std::pair{2, 2}, {253, 2}, {2, 253}, {253, 253}, {128, 4}})
        EXPECT_EQ(at(x, y, 3), 0) << "outside the rounded square at " << x << "," << y;
    // The sun's middle is opaque red; the ground at the bottom is opaque black.
    EXPECT_EQ(at(128, 104, 3), 255);
    EXPECT_GT(at(128, 104, 0), 200);
    EXPECT_LT(at(128, 104, 1), 40);
    for (int channel : {0, 1, 2})
        EXPECT_EQ(at(128, 236, channel), 0);
    EXPECT_EQ(at(128, 236, 3), 255);

    const std::string png = readFile(d + "/icons/canopy.png");
    r = generate({"--icon", d + "/again"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d + "/again/canopy.svg"), svg);
    EXPECT_EQ(readFile(d + "/again/canopy.png"), png);

    // The icon alone: with the data's folder or options it is a usage error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--icon", d, d}, {"--icon", d, "--no-music"}, {"--icon", ""}}) {
        r = generate(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.rfind("canopy-assets: --icon", 0), 0u) << r.err;
    }
}
