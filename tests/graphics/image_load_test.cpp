// Texture::load, loadPNG and loadJPEG on files the tests write: the PNG conversions
// by colour type and bit depth, gamma, row order, every failure message, and damaged
// files. Needs no GL context.
#include "graphics/texture.h"
#include "support/address_limit.h"
#include "support/image_files.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include <sys/stat.h>

using canopy_test::Bytes;
using canopy_test::PngFile;
using canopy_test::pngOf;

namespace {

// What one reader call left behind: the buffer, the sizes and the captured stderr. The array form
// of unique_ptr frees the buffer with delete[], so each test owns its picture and frees it however
// the test ends.
struct Loaded {
    std::unique_ptr<unsigned char[]> pixels;
    // No real size is negative, so a reader that writes even a 0 before failing is noticed.
    int width = -7, height = -7, components = -7; // -7: untouched
    std::string err;

    // Copies the packed texels for comparison. A null result gives an empty vector before the
    // sizes are looked at, since they may still be -7. The cast makes the whole product a size_t.
    Bytes bytes() const {
        if (!pixels)
            return {};
        return Bytes(pixels.get(), pixels.get() + static_cast<size_t>(width) * height * components);
    }
    // One written size is enough to make this false, so a reader that fails halfway through
    // filling them in is caught too.
    bool sizesUntouched() const { return width == -7 && height == -7 && components == -7; }
};

// Calls a reader with stderr captured around that one call. By default Texture::load picks the
// format from the name; passing loadPNG skips that choice. GoogleTest allows one stderr capture at
// a time, so this must not be called while another is open.
Loaded load(const std::string& name,
            unsigned char* (*reader)(const char*, int*, int*, int*) = Texture::load) {
    Loaded r;
    testing::internal::CaptureStderr();
    // The reader writes straight into the result, so whatever it leaves alone keeps its -7.
    r.pixels.reset(reader(name.c_str(), &r.width, &r.height, &r.components));
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

std::string dir() {
    return canopy_test::testTempDir();
}

// [SECTION] PNG conversions

struct PngCase {
    const char* name;
    PngFile file;
    // Channels the loader must report, which may differ from those in the file: a palette file
    // with alpha has one index per pixel but gives 4.
    int components;
    // Texels in the order of the buffer: first row first, with no padding between rows.
    Bytes expected;
};

// Entry i is (i, 2i, 3i), so an output colour tells which index it came from: index 15 gives 15,
// 30, 45. The blue value fits a byte up to i = 85, so n may be at most 86.
std::vector<png_color> rampPalette(int n) {
    std::vector<png_color> p;
    for (int i = 0; i < n; ++i)
        p.push_back(
            {static_cast<png_byte>(i), static_cast<png_byte>(2 * i), static_cast<png_byte>(3 * i)});
    return p;
}

// One colour for each value of a 2-bit index, no channel value used twice, so a swapped channel or
// entry shows.
const std::vector<png_color> kPalette4 = {
    {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};

// Builds the table of files and the buffers they must decode to. Each case starts from a new pngOf
// result, so a palette, alpha list or transparent colour set for one case does not leak into the
// next.
std::vector<PngCase> pngCases() {
    std::vector<PngCase> c;
    // Takes the file by value: the caller's f stays whole while the copy is moved into the table.
    auto add = [&](const char* name, PngFile f, int components, Bytes expected) {
        c.push_back({name, std::move(f), components, std::move(expected)});
    };
    PngFile f;

    f = pngOf(2, 2, 8, PNG_COLOR_TYPE_GRAY, {0, 100, 200, 255});
    add("grey 8", f, 1, {0, 100, 200, 255});
    // Samples are given at full depth, one element each, and come out as their upper byte: 0x1234
    // gives 0x12.
    f = pngOf(2, 2, 16, PNG_COLOR_TYPE_GRAY, {0x0000, 0x1234, 0xABCD, 0xFFFF});
    add("grey 16 keeps the high bytes", f, 1, {0x00, 0x12, 0xAB, 0xFF});
    // Rows of 3 one-bit samples leave bits over in their byte, and the next row starts on a new
    // byte. A reader that ran the rows together would get the second one wrong.
    f = pngOf(3, 2, 1, PNG_COLOR_TYPE_GRAY, {1, 0, 1, 0, 1, 1});
    add("grey 1 expanded", f, 1, {255, 0, 255, 0, 255, 255});
    // Two-bit grey is stretched to the full range, v * 85: 2 becomes 170 and 3 becomes 255.
    f = pngOf(2, 2, 2, PNG_COLOR_TYPE_GRAY, {0, 1, 2, 3});
    add("grey 2 expanded", f, 1, {0, 85, 170, 255});
    // Four-bit grey is v * 17: 5 becomes 85 and 15 becomes 255.
    f = pngOf(3, 1, 4, PNG_COLOR_TYPE_GRAY, {0, 5, 15});
    add("grey 4 expanded", f, 1, {0, 85, 255});

    // A transparent grey value adds an alpha channel: the sample equal to 100 gets alpha 0, the
    // others 255, so one channel becomes two.
    f = pngOf(2, 2, 8, PNG_COLOR_TYPE_GRAY, {0, 100, 200, 255});
    f.transparentColor = true;
    f.transparent.gray = 100;
    add("grey 8 with tRNS", f, 2, {0, 255, 100, 0, 200, 255, 255, 255});
    f = pngOf(2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x1000, 0x2000});
    f.transparentColor = true;
    f.transparent.gray = 0x2000;
    add("grey 16 with tRNS", f, 2, {0x10, 255, 0x20, 0});
    f = pngOf(2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {10, 20, 30, 40});
    add("grey alpha 8", f, 2, {10, 20, 30, 40});
    f = pngOf(1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {0x1122, 0x3344});
    add("grey alpha 16", f, 2, {0x11, 0x33});

    f = pngOf(2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6});
    add("RGB 8", f, 3, {1, 2, 3, 4, 5, 6});
    f = pngOf(1, 1, 16, PNG_COLOR_TYPE_RGB, {0x0102, 0x0304, 0x0506});
    add("RGB 16", f, 3, {1, 3, 5});
    // The pixel that matches the transparent colour in all three channels, (4, 5, 6), gets alpha
    // 0; the other stays opaque.
    f = pngOf(2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6});
    f.transparentColor = true;
    f.transparent.red = 4;
    f.transparent.green = 5;
    f.transparent.blue = 6;
    add("RGB with tRNS", f, 4, {1, 2, 3, 255, 4, 5, 6, 0});
    f = pngOf(1, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 5, 6, 7, 8});
    add("RGBA 8, first row first", f, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    f = pngOf(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0xFF00, 0x8000, 0x0100, 0x7FFF});
    add("RGBA 16 to 8 bits", f, 4, {0xFF, 0x80, 0x01, 0x7F});

    f = pngOf(3, 1, 1, PNG_COLOR_TYPE_PALETTE, {1, 0, 1});
    f.palette = {{10, 20, 30}, {40, 50, 60}};
    add("palette 1 to RGB", f, 3, {40, 50, 60, 10, 20, 30, 40, 50, 60});
    f = pngOf(2, 2, 2, PNG_COLOR_TYPE_PALETTE, {0, 1, 2, 3});
    f.palette = kPalette4;
    // The alpha list may be shorter than the palette. Entries 2 and 3 have no alpha of their own
    // and come out as 255.
    f.paletteAlpha = {0, 128};
    add("palette 2 with tRNS to RGBA", f, 4,
        {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 100, 110, 120, 255});
    // The highest 4-bit index, 15, needs a palette of 16 entries; it must give that entry's
    // colour, not a stretched grey.
    f = pngOf(2, 1, 4, PNG_COLOR_TYPE_PALETTE, {3, 15});
    f.palette = rampPalette(16);
    add("palette 4 to RGB", f, 3, {3, 6, 9, 15, 30, 45});
    // Unlike the smaller depths, an 8-bit palette without alpha is not turned into colours: the
    // result is one channel holding the indices 0, 7, 2 as stored.
    f = pngOf(3, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 7, 2});
    f.palette = rampPalette(8);
    add("palette 8 gives the indices", f, 1, {0, 7, 2});
    // With alpha present the same depth does expand, to four channels. Only entry 0 has an alpha,
    // 50, so index 1 is opaque.
    f = pngOf(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1});
    f.palette = kPalette4;
    f.paletteAlpha = {50};
    add("palette 8 with tRNS to RGBA", f, 4, {10, 20, 30, 50, 40, 50, 60, 255});
    return c;
}

// Runs the whole table through Texture::load, each case in a file of its own. A good file must
// also load silently, so any library warning fails the case.
TEST(ImageLoad, PngConversionsByKindOfFile) {
    int n = 0;
    for (const PngCase& c : pngCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir() + "/kind" + std::to_string(n++) + ".png";
        ASSERT_TRUE(canopy_test::writePngFile(path, c.file));
        const Loaded r = load(path);
        ASSERT_NE(r.pixels, nullptr) << r.err;
        EXPECT_EQ(r.width, c.file.width);
        EXPECT_EQ(r.height, c.file.height);
        EXPECT_EQ(r.components, c.components);
        EXPECT_EQ(r.bytes(), c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ImageLoad, PngInterlacedDecodesLikePlain) {
    // 5 x 5 is the smallest size at which all seven Adam7 passes hold pixels: the second needs a
    // fifth column and the third a fifth row.
    PngFile f = pngOf(5, 5, 8, PNG_COLOR_TYPE_RGB, {});
    // 5 * 5 * 3 = 75 samples. As 7 is odd, i * 7 % 256 does not repeat within them, so a sample
    // put in the wrong place cannot go unseen.
    for (int i = 0; i < 75; ++i)
        f.samples.push_back(static_cast<unsigned>(i * 7 % 256));
    f.interlaced = true;
    const std::string path = dir() + "/interlaced.png";
    ASSERT_TRUE(canopy_test::writePngFile(path, f));
    const Loaded r = load(path);
    ASSERT_NE(r.pixels, nullptr) << r.err;
    EXPECT_EQ(r.components, 3);
    EXPECT_EQ(r.bytes(), Bytes(f.samples.begin(), f.samples.end()));
    EXPECT_EQ(r.err, ""); // libpng's note on reading interlaced rows whole is no problem
}

// The exponent is 1 / (file gamma * 2.2). A file gamma of 1 / 2.2 therefore cancels out to 1, as
// does a file without the chunk, while 0.8 gives 1 / 1.76, about 0.57.
TEST(ImageLoad, PngGammaCorrectedForScreenGammaTwoPointTwo) {
    const Bytes grey = {0, 64, 128, 255};
    struct Case {
        double fileGamma; // 0: no gAMA chunk
        double exponent;  // expected output = 255 * (v / 255) ^ exponent
    } cases[] = {{0, 1.0}, {1.0, 1 / 2.2}, {1 / 2.2, 1.0}, {0.8, 1 / (0.8 * 2.2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileGamma);
        PngFile f = pngOf(4, 1, 8, PNG_COLOR_TYPE_GRAY, {0, 64, 128, 255});
        f.gamma = c.fileGamma;
        const std::string path = dir() + "/gamma.png";
        ASSERT_TRUE(canopy_test::writePngFile(path, f));
        const Loaded r = load(path);
        ASSERT_NE(r.pixels, nullptr) << r.err;
        const Bytes got = r.bytes();
        ASSERT_EQ(got.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const double want = 255.0 * std::pow(grey[i] / 255.0, c.exponent);
            // One step of tolerance allows for rounding to whole bytes.
            EXPECT_NEAR(got[i], want, 1.0) << "sample " << grey[i];
        }
    }
    // Not a no-op: a linear file brightens the middle grey by much more than rounding.
    PngFile linear = pngOf(1, 1, 8, PNG_COLOR_TYPE_GRAY, {128});
    linear.gamma = 1.0;
    ASSERT_TRUE(canopy_test::writePngFile(dir() + "/linear.png", linear));
    // By the formula, 255 * (128 / 255) ^ (1 / 2.2) is about 186, so 180 lies well above the
    // uncorrected 128. If the load failed, bytes() is empty and at(0) throws, which fails the test
    // instead of reading outside the vector.
    EXPECT_GT(load(dir() + "/linear.png").bytes().at(0), 180);
}

// [SECTION] JPEG

Bytes solid(int width, int height, const Bytes& texel) {
    Bytes out;
    // The texel's length sets the channel count, so it must match the one given to writeJpegFile:
    // 1, 3 or 4 here.
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), texel.begin(), texel.end());
    return out;
}

TEST(ImageLoad, JpegGreyBecomesOpaqueRgba) {
    const std::string path = dir() + "/grey.jpg";
    ASSERT_TRUE(canopy_test::writeJpegFile(path, 2, 2, 1, solid(2, 2, {128})));
    const Loaded r = load(path);
    ASSERT_NE(r.pixels, nullptr) << r.err;
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.components, 4);
    const Bytes b = r.bytes();
    ASSERT_EQ(b.size(), 16u);
    for (int i = 0; i < 4; ++i) {
        // JPEG is lossy, so the grey level may be off by one, but green and blue must equal red
        // exactly and alpha must be 255.
        EXPECT_NEAR(b[i * 4], 128, 1);
        EXPECT_EQ(b[i * 4 + 1], b[i * 4]);
        EXPECT_EQ(b[i * 4 + 2], b[i * 4]);
        EXPECT_EQ(b[i * 4 + 3], 255);
    }
}

TEST(ImageLoad, JpegColourBecomesOpaqueRgba) {
    const std::string path = dir() + "/colour.jpg";
    ASSERT_TRUE(canopy_test::writeJpegFile(path, 16, 8, 3, solid(16, 8, {200, 50, 100})));
    const Loaded r = load(path);
    ASSERT_NE(r.pixels, nullptr) << r.err;
    EXPECT_EQ(r.width, 16);
    EXPECT_EQ(r.height, 8);
    EXPECT_EQ(r.components, 4);
    const Bytes b = r.bytes();
    for (size_t i = 0; i < b.size(); i += 4) {
        // The conversion to luma and chroma and back, plus quantisation, shifts even a flat colour
        // a little; alpha is not stored in the file and must be exact.
        EXPECT_NEAR(b[i], 200, 4);
        EXPECT_NEAR(b[i + 1], 50, 4);
        EXPECT_NEAR(b[i + 2], 100, 4);
        EXPECT_EQ(b[i + 3], 255);
    }
}

TEST(ImageLoad, FirstRowIsTheTopOfThePictureInBothFormats) {
    // Top half white, bottom half black, 16 x 16.
    Bytes grey(256, 0);
    // 128 samples are 8 rows of 16, the upper half of the picture.
    std::fill(grey.begin(), grey.begin() + 128, 255);
    ASSERT_TRUE(canopy_test::writeJpegFile(dir() + "/top.jpg", 16, 16, 1, grey));
    ASSERT_TRUE(canopy_test::writePng(dir() + "/top.png", 16, 16, 1, grey));
    const Loaded jpeg = load(dir() + "/top.jpg");
    ASSERT_NE(jpeg.pixels, nullptr) << jpeg.err;
    EXPECT_GT(jpeg.pixels[0], 240);          // first row, first texel, red
    // The last row starts at texel 15 * 16. The JPEG result has four bytes a texel, the grey PNG
    // one, hence the different offsets. The JPEG limits leave room for compression loss.
    EXPECT_LT(jpeg.pixels[15 * 16 * 4], 15); // last row
    const Loaded png = load(dir() + "/top.png");
    ASSERT_NE(png.pixels, nullptr) << png.err;
    EXPECT_EQ(png.pixels[0], 255);
    EXPECT_EQ(png.pixels[15 * 16], 0);
}

// The exception to the rule that a failed load leaves the sizes alone: four channels end in null,
// with real sizes and no message. sweepDamage allows for the same outcome.
TEST(ImageLoad, JpegCmykIsRefusedAfterTheSizesAreWritten) {
    const std::string path = dir() + "/cmyk.jpg";
    ASSERT_TRUE(canopy_test::writeJpegFile(path, 3, 2, 4, solid(3, 2, {10, 20, 30, 40})));
    const Loaded r = load(path);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.components, 4);
    EXPECT_EQ(r.err, "");
}

// [SECTION] Failures

void writeText(const std::string& path, const std::string& text) {
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on and then
    // fails on the message it expects.
    ASSERT_TRUE(canopy_test::writeBytes(path, Bytes(text.begin(), text.end())));
}

// A file the loader must refuse: null, exactly this message, sizes untouched.
struct Failure {
    // Both the name handed to load() and the trace label, so it is a full path where a file
    // exists.
    std::string name;
    // The whole of stderr, compared exactly, line end included.
    std::string message;
};

// Suits refusals made before any size is written, so the four-channel JPEG cannot go through here.
void expectFailure(const Failure& c) {
    SCOPED_TRACE(c.name);
    const Loaded r = load(c.name);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(r.sizesUntouched());
}

// A name with no dot gets the quoted message; one whose ending is not known gets the other. The
// ending is compared with case, ".jpeg" is not accepted, and a dot in a folder's name counts as
// one. The name with percent signs must come out unchanged, which it would not if it were used as
// a format string.
TEST(ImageLoad, RefusedNamesAndTheirTwoMessages) {
    const Failure cases[] = {
        {"picture", "Texture::load(): unknown format of \"picture\" file"}, // no line end
        {"", "Texture::load(): unknown format of \"\" file"},
        {"picture.PNG", "Texture::load(): unknown format of picture.PNG\n"},
        {"picture.jpeg", "Texture::load(): unknown format of picture.jpeg\n"},
        {"picture.png.bak", "Texture::load(): unknown format of picture.png.bak\n"},
        {"picture.pngx", "Texture::load(): unknown format of picture.pngx\n"},
        {"picture.", "Texture::load(): unknown format of picture.\n"},
        {"old.d/picture", "Texture::load(): unknown format of old.d/picture\n"},
        {"%s%n%d.gif", "Texture::load(): unknown format of %s%n%d.gif\n"},
    };
    for (const Failure& c : cases)
        expectFailure(c);
}

TEST(ImageLoad, FailureTableMessages) {
    const std::string d = dir();
    writeText(d + "/text.png", "this is not a picture, only some text\n");
    // Only five of the signature's eight bytes, so the signature read itself comes up short.
    writeText(d + "/short.png", "\x89PNG\r");
    writeText(d + "/empty.png", "");
    writeText(d + "/text.jpg", "this is not a picture either\n");
    writeText(d + "/empty.jpg", "");
    // 20000 x 1 has few texels, so its refusal shows that the limit is not on the area alone. A
    // header without image data is enough, because the check comes before decoding.
    ASSERT_TRUE(canopy_test::writeBytes(d + "/huge.png", canopy_test::pngHeaderOnly(20000, 1)));
    ASSERT_TRUE(canopy_test::writeBytes(d + "/many.png", canopy_test::pngHeaderOnly(9000, 9000)));
    // The folders and the pipe carry picture endings to get past the choice by name and reach the
    // test for a regular file.
    std::filesystem::create_directories(d + "/folder.png");
    std::filesystem::create_directories(d + "/folder.jpg");
    ASSERT_EQ(mkfifo((d + "/pipe.png").c_str(), 0600), 0);

    // Each row pairs one file made above, or a missing one, with the stderr it must give. The
    // bytes 0x74 0x68 are the "th" that opens text.jpg.
    const Failure cases[] = {
        {d + "/missing.png", "error open PNG file \"" + d + "/missing.png\"\n"},
        {d + "/text.png", "error load png file \"" + d + "/text.png\": wrong signature\n"},
        {d + "/short.png", "error load png file \"" + d + "/short.png\": wrong signature\n"},
        {d + "/empty.png", "error load png file \"" + d + "/empty.png\": wrong signature\n"},
        {d + "/missing.jpg", "error open JPEG file \"" + d + "/missing.jpg\"\n"},
        // libjpeg's own text, in one line naming the file.
        {d + "/text.jpg",
         "error load JPEG file \"" + d + "/text.jpg\": Not a JPEG file: starts with 0x74 0x68\n"},
        {d + "/empty.jpg", "error load JPEG file \"" + d + "/empty.jpg\": Empty input file\n"},
        {d + "/huge.png",
         "error load png file \"" + d + "/huge.png\": image too large (20000 x 1)\n"},
        {d + "/many.png",
         "error load png file \"" + d + "/many.png\": image too large (9000 x 9000)\n"},
        {d + "/folder.png", d + "/folder.png: is a directory, not a regular file\n"},
        {d + "/folder.jpg", d + "/folder.jpg: is a directory, not a regular file\n"},
        // Opening a pipe would wait for a writer for ever.
        {d + "/pipe.png", d + "/pipe.png: is a named pipe, not a regular file\n"},
    };
    for (const Failure& c : cases)
        expectFailure(c);
}

// The counterpart of the 9000 x 9000 refusal. The message must be the one about missing data:
// "image too large" here would mean that the limit had become too tight.
TEST(ImageLoad, LargestAllowedPngSizeGetsPastTheSizeCheck) {
    // 8192 x 8192 is allowed; the empty image data then fails inside libpng.
    const std::string path = dir() + "/largest.png";
    ASSERT_TRUE(canopy_test::writeBytes(path, canopy_test::pngHeaderOnly(8192, 8192)));
    const Loaded r = load(path);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.err, "error load png file \"" + path + "\": Not enough image data\n");
    EXPECT_TRUE(r.sizesUntouched());
}

TEST(ImageLoad, JpegTooLargeIsRefused) {
    const std::string path = dir() + "/huge.jpg";
    // A small picture is written and only its header changed, so no 9000 x 9000 image has to be
    // encoded and the refusal must rest on the header.
    ASSERT_TRUE(canopy_test::writeJpegFile(path, 8, 8, 1, Bytes(64, 90)));
    Bytes bytes = canopy_test::readBytes(path);
    // Baseline frame header: FF C0, length, precision, height, width.
    size_t sof = 0;
    // Stops at the first FF C0. The bound of sof + 9 keeps the four size bytes changed below, at
    // sof + 5 to sof + 8, inside the file.
    while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, bytes.size());
    // Sizes are stored high byte first: 0x2328 = 35 * 256 + 40 = 9000.
    bytes[sof + 5] = 0x23; // height 9000
    bytes[sof + 6] = 0x28;
    bytes[sof + 7] = 0x23; // width 9000
    bytes[sof + 8] = 0x28;
    ASSERT_TRUE(canopy_test::writeBytes(path, bytes));
    const Loaded r = load(path);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.err, "error load JPEG file \"" + path + "\": image too large (9000 x 9000)\n");
    EXPECT_TRUE(r.sizesUntouched());
}

TEST(ImageLoad, JpegWithEndlessScansIsStopped) {
    // 100 scans in all pass (with libjpeg's warning about the sequence); 101 do not.
    const std::string path = dir() + "/scans.jpg";
    // The file's own scans count towards the limit: 6 + 94 repeats make the 100 that pass, 6 + 95
    // the 101 that do not. If the writer's scan script changed, this number would have to follow.
    const int ownScans = 6; // jpeg_simple_progression's scans for one component
    ASSERT_TRUE(
        canopy_test::writeBytes(path, canopy_test::jpegWithRepeatedScan(64, 64, 100 - ownScans)));
    Loaded r = load(path);
    EXPECT_NE(r.pixels, nullptr) << r.err;
    EXPECT_EQ(r.width, 64);

    ASSERT_TRUE(
        canopy_test::writeBytes(path, canopy_test::jpegWithRepeatedScan(64, 64, 101 - ownScans)));
    // Assigning a new Loaded frees the first picture and brings fresh -7 sizes, so the check for
    // untouched sizes is not misled by the 64 from before.
    r = load(path);
    EXPECT_EQ(r.pixels, nullptr);
    // Searched for rather than compared whole, because libjpeg's warning about the scan sequence
    // may be printed as well.
    EXPECT_NE(r.err.find("error load JPEG file \"" + path + "\": more than 100 scans\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.sizesUntouched());
}

TEST(ImageLoad, DamagedPngGivesLibpngMessageNamingTheFileAndNoSizes) {
    PngFile f = pngOf(4, 4, 8, PNG_COLOR_TYPE_RGB_ALPHA, {});
    // 4 x 4 RGBA is 64 samples; 37 is odd, so no two of them are equal.
    for (int i = 0; i < 64; ++i)
        f.samples.push_back(static_cast<unsigned>(i * 37 % 256));
    const std::string path = dir() + "/damaged.png";
    ASSERT_TRUE(canopy_test::writePngFile(path, f));
    const Bytes good = canopy_test::readBytes(path);

    // The image data's CRC spoiled: libpng's own complaint after the file's name, one line.
    Bytes bad = good;
    // Walks the chunks from just after the 8-byte signature. Each has a 4-byte length, a 4-byte
    // type, its data and a 4-byte CRC, so the step is 12 plus the length: from IHDR at 8, with 13
    // bytes of data, to 33.
    size_t idat = 8;
    while (idat + 8 < bad.size() &&
           std::string(bad.begin() + idat + 4, bad.begin() + idat + 8) != "IDAT")
        idat += 12 + (bad[idat] << 24 | bad[idat + 1] << 16 | bad[idat + 2] << 8 | bad[idat + 3]);
    ASSERT_LT(idat + 8, bad.size());
    // The two low bytes of the length are enough for a picture this small.
    const size_t idatLength = bad[idat + 2] << 8 | bad[idat + 3];
    // The CRC follows the data, which starts 8 bytes into the chunk. Changing it alone leaves the
    // pixels intact, so the checksum is the only thing libpng can object to.
    bad[idat + 8 + idatLength] ^= 0xFF; // first CRC byte
    ASSERT_TRUE(canopy_test::writeBytes(path, bad));
    // Goes to loadPNG directly, without the choice by name.
    Loaded r = load(path, loadPNG);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.err, "error load png file \"" + path + "\": IDAT: CRC error\n");
    EXPECT_TRUE(r.sizesUntouched());

    // Cut inside the image data.
    bad.assign(good.begin(), good.begin() + idat + 8 + idatLength / 2);
    // The file now ends halfway through the image data, so libpng runs out of bytes and reports a
    // read error instead of a bad checksum.
    ASSERT_TRUE(canopy_test::writeBytes(path, bad));
    r = load(path, loadPNG);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.err, "error load png file \"" + path + "\": Read Error\n");
    EXPECT_TRUE(r.sizesUntouched());
}

// Every cut and every single-byte flip of a small valid file: either a clean
// refusal with the sizes untouched, or a buffer whose size the sizes describe.
void sweepDamage(const std::string& path, const Bytes& good) {
    // An ASSERT in this lambda leaves the lambda only, so one bad variant does not stop the sweep.
    // Each variant overwrites the same file, and the trace says which cut or flip was being tried.
    auto check = [&](const Bytes& bytes, const std::string& what) {
        ASSERT_TRUE(canopy_test::writeBytes(path, bytes));
        const Loaded r = load(path);
        SCOPED_TRACE(what);
        // Whatever the library has to say: at most one line, and it names the file.
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (!r.err.empty()) {
            EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        }
        // Damage need not cause a refusal: a flip in a colour entry or in pixel data may still
        // decode. Both outcomes are accepted, each with its own conditions.
        if (!r.pixels) {
            // A CMYK-like JPEG header is the one refusal that writes sizes.
            if (!r.sizesUntouched()) {
                EXPECT_EQ(r.components, 4);
            }
            return;
        }
        ASSERT_GT(r.width, 0);
        ASSERT_GT(r.height, 0);
        ASSERT_TRUE(r.components >= 1 && r.components <= 4);
        ASSERT_TRUE(canopy::imageSizeAllowed(r.width, r.height));
    };
    // Starts at 0, the empty file, and stops one byte short of the whole.
    for (size_t n = 0; n < good.size(); ++n)
        check(Bytes(good.begin(), good.begin() + n), "cut at " + std::to_string(n));
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes flipped = good;
        // XOR with a non-zero value is sure to change the byte; 0xA5 turns over four of its bits.
        flipped[i] ^= 0xA5;
        check(flipped, "flip at " + std::to_string(i));
    }
}

TEST(ImageLoad, EveryCutAndFlipOfASmallPngIsSafe) {
    // A palette with alpha puts PLTE and tRNS chunks in the file, so the sweep damages those as
    // well as the header and the image data.
    PngFile f = pngOf(3, 3, 4, PNG_COLOR_TYPE_PALETTE, {0, 1, 2, 3, 0, 1, 2, 3, 0});
    f.palette = kPalette4;
    f.paletteAlpha = {0, 128};
    const std::string path = dir() + "/sweep.png";
    ASSERT_TRUE(canopy_test::writePngFile(path, f));
    sweepDamage(path, canopy_test::readBytes(path));
}

TEST(ImageLoad, EveryCutAndFlipOfASmallJpegIsSafe) {
    Bytes rgb;
    // The cast wraps the samples at 256, giving varied content for the 8 x 8 block.
    for (int i = 0; i < 8 * 8 * 3; ++i)
        rgb.push_back(static_cast<std::uint8_t>(i * 5));
    const std::string path = dir() + "/sweep.jpg";
    ASSERT_TRUE(canopy_test::writeJpegFile(path, 8, 8, 3, rgb, 75));
    sweepDamage(path, canopy_test::readBytes(path));
}

// Unlike a cut PNG, a cut JPEG still loads: a warning on stderr does not mean failure, and callers
// must go by the pointer.
TEST(ImageLoad, TruncatedJpegScanIsPaddedByLibjpegWithAWarning) {
    const std::string path = dir() + "/cut.jpg";
    Bytes rgb;
    for (int i = 0; i < 32 * 32 * 3; ++i)
        rgb.push_back(static_cast<std::uint8_t>(i * 13));
    ASSERT_TRUE(canopy_test::writeJpegFile(path, 32, 32, 3, rgb, 90));
    Bytes bytes = canopy_test::readBytes(path);
    // Removes the end marker and the tail of the scan. The file must be well over 200 bytes long,
    // or the headers would go too; the uneven samples and the quality of 90 keep it large.
    bytes.resize(bytes.size() - 200);
    ASSERT_TRUE(canopy_test::writeBytes(path, bytes));
    const Loaded r = load(path);
    ASSERT_NE(r.pixels, nullptr);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 32);
    EXPECT_EQ(r.components, 4);
    EXPECT_EQ(r.err, path + ": Premature end of JPEG file\n");
}

} // namespace

// [SECTION] Out of memory

namespace {

// A blank PNG of any size, written row by row (a PngFile would hold every sample).
void writeBlankPng(const std::string& path, int width, int height, int colorType) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must be set before the first call that
    // can fail. Both structs and the file are released on that path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        FAIL() << "libpng could not write " << path;
    }
    png_init_io(png, out);
    // The lowest compression level saves time on these large pictures; blank rows shrink well even
    // so.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One zeroed row serves for the whole height, so the writer holds a single row in memory.
    const Bytes row(static_cast<size_t>(width) * canopy_test::pngChannels(colorType), 0);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
    ASSERT_EQ(std::fclose(out), 0);
}

} // namespace

// A picture within the accepted size can still be more than the free memory: the
// reader gives its one line naming the file, releases what it took and returns null,
// and the program goes on. Each case runs in a child with 40 MiB of address space to
// spare, failing either at the decoded block or, after decoding, at the result.
TEST(ImageLoad, RunningOutOfMemoryIsAFailedLoadNamingTheFile) {
    // Sanitizers reserve a huge address range for themselves, and the limit would stop them, not
    // the loader.
    if (!canopy_test::addressLimitUsable())
        GTEST_SKIP() << "an address-space limit cannot hold a sanitizer's shadow memory";
    const std::string d = dir();
    // Written here, before any limit applies. This block alone is over the 40 MiB, so the first
    // large allocation must fail.
    writeBlankPng(d + "/block.png", 4096, 4096, PNG_COLOR_TYPE_RGB_ALPHA); // 64 MiB block
    // One 24 MiB block fits and decoding succeeds; the second, for the result, brings the total to
    // 48 MiB and fails. The reader must then give back the first.
    writeBlankPng(d + "/result.png", 4096, 2048, PNG_COLOR_TYPE_RGB);      // 24 + 24 MiB
    ASSERT_TRUE(canopy_test::writeJpegFile(d + "/result.jpg", 4096, 3072, 1,
                                           Bytes(4096 * 3072, 128), 50)); // 12 + 48 MiB
    struct Case {
        std::string path;
        std::string line;
    } cases[] = {
        {d + "/block.png",
         "error load png file \"" + d + "/block.png\": not enough memory for 4096 x 4096 texels\n"},
        {d + "/result.png", "error load png file \"" + d +
                                "/result.png\": not enough memory for 4096 x 2048 texels\n"},
        {d + "/result.jpg", "error load JPEG file \"" + d +
                                "/result.jpg\": not enough memory for 4096 x 3072 texels\n"},
    };
    constexpr std::size_t kHeadroom = 40u << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The child reports through its return value, since a failed expectation there would not
        // reach the parent's results. 0 means that the load failed as it should.
        const canopy_test::LimitedRun run = canopy_test::runWithAddressLimit(kHeadroom, [&] {
            int width = -7, height = -7, components = -7;
            unsigned char* pixels = Texture::load(c.path.c_str(), &width, &height, &components);
            if (pixels)
                return 2;
            if (width != -7 || height != -7 || components != -7)
                return 3;
            // Asks for 32 of the 40 MiB after the failure. A kept block would prevent that: the
            // PNG's 24 MiB would leave 16, the JPEG's 12 would leave 28. The 8 MiB of slack covers
            // small allocations that stay.
            return canopy_test::canAllocate(kHeadroom - (8u << 20)) ? 0 : 4;
        });
        EXPECT_EQ(run.status, 0) << "2: loaded anyway, 3: sizes written, 4: memory kept, -1: died";
        EXPECT_EQ(run.err, c.line);
    }
}
