// Image files made by the tests themselves: PNGs of every colour type and bit depth
// written with libpng, JPEGs written with libjpeg, and raw byte helpers for damage.
#pragma once

#include <cstdint>
#include <cstdio> // before jpeglib.h, which needs FILE and size_t
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include "support/files.h"
#include "support/png_io.h"

namespace canopy_test {

// A fresh folder for the running test alone, named after it (outside a test, after
// the process). ctest runs tests as parallel processes: a folder shared by name
// would be emptied under another test's feet.
inline std::string testTempDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name()
                                  : "process-" + std::to_string(getpid());
    static std::string lastName, lastDir;
    if (name != lastName) {
        lastName = name;
        lastDir = tempDir(name);
    }
    return lastDir;
}

struct PngFile {
    int width = 1;
    int height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_GRAY;
    // One sample per channel, row by row from the top, each below 2^bitDepth.
    std::vector<unsigned> samples;
    std::vector<png_color> palette;
    Bytes paletteAlpha;            // tRNS of a palette image
    bool transparentColor = false; // tRNS of a grey or RGB image
    png_color_16 transparent{};
    double gamma = 0; // gAMA written when above 0
    bool interlaced = false;
};

inline PngFile pngOf(int width, int height, int bitDepth, int colorType,
                     std::vector<unsigned> samples) {
    PngFile f;
    f.width = width;
    f.height = height;
    f.bitDepth = bitDepth;
    f.colorType = colorType;
    f.samples = std::move(samples);
    return f;
}

inline int pngChannels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Packs the samples into libpng rows: big-endian for 16 bits, most significant
// bits first below 8, every row starting on a byte.
inline std::vector<Bytes> pngRows(const PngFile& f) {
    const int channels = pngChannels(f.colorType);
    const size_t rowBits = static_cast<size_t>(f.width) * channels * f.bitDepth;
    std::vector<Bytes> rows(f.height, Bytes((rowBits + 7) / 8, 0));
    for (int y = 0; y < f.height; ++y) {
        for (int i = 0; i < f.width * channels; ++i) {
            const unsigned s = f.samples[static_cast<size_t>(y) * f.width * channels + i];
            Bytes& row = rows[y];
            if (f.bitDepth == 16) {
                row[i * 2] = static_cast<std::uint8_t>(s >> 8);
                row[i * 2 + 1] = static_cast<std::uint8_t>(s);
            } else if (f.bitDepth == 8) {
                row[i] = static_cast<std::uint8_t>(s);
            } else {
                const size_t bit = static_cast<size_t>(i) * f.bitDepth;
                row[bit / 8] |= static_cast<std::uint8_t>(s << (8 - f.bitDepth - bit % 8));
            }
        }
    }
    return rows;
}

inline bool writePngFile(const std::string& path, const PngFile& f) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<Bytes> rows = pngRows(f);
    std::vector<png_bytep> rowPointers;
    for (Bytes& row : rows)
        rowPointers.push_back(row.data());
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
        png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
    if (!f.paletteAlpha.empty())
        png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()),
                     nullptr);
    if (f.transparentColor) {
        png_color_16 color = f.transparent;
        png_set_tRNS(png, info, nullptr, 0, &color);
    }
    if (f.gamma > 0)
        png_set_gAMA(png, info, f.gamma);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

// components 1 (grey), 3 (RGB) or 4 (CMYK); rows top first.
inline bool writeJpegFile(const std::string& path, int width, int height, int components,
                          const Bytes& pixels, int quality = 100) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            pixels.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// A progressive grey JPEG whose last scan is repeated `repeats` more times before the
// end: libjpeg only warns about such a sequence and walks the image once per scan.
inline Bytes jpegWithRepeatedScan(int width, int height, int repeats) {
    const Bytes grey(static_cast<size_t>(width) * height, 128);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(grey.data() + static_cast<size_t>(cinfo.next_scanline) * width);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const Bytes file(buffer, buffer + length);
    std::free(buffer);
    // The last scan runs from the last start-of-scan marker to the end-of-image one.
    size_t lastScan = file.size() - 2;
    while (lastScan > 0 && !(file[lastScan] == 0xFF && file[lastScan + 1] == 0xDA))
        --lastScan;
    Bytes out(file.begin(), file.end() - 2);
    for (int i = 0; i < repeats; ++i)
        out.insert(out.end(), file.begin() + lastScan, file.end() - 2);
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline void putBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One PNG chunk with its length and a correct CRC.
inline void putPngChunk(Bytes& out, const char type[4], const Bytes& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    putBigEndian(out, static_cast<std::uint32_t>(crc));
}

// A PNG whose header claims width x height, with an empty image stream after it:
// enough for a reader to look at the size before it reads any pixel.
inline Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    putBigEndian(ihdr, width);
    putBigEndian(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0}); // 8-bit grey, deflate, no filter, no interlace
    putPngChunk(out, "IHDR", ihdr);
    putPngChunk(out, "IDAT", {});
    putPngChunk(out, "IEND", {});
    return out;
}

} // namespace canopy_test
