// Writing the generated files: plain bytes and PNGs under OUTDIR.
#include "output.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace assets {

bool Output::prepare() {
    std::error_code ec;
    std::filesystem::create_directories(path("data"), ec);
    if (ec || !std::filesystem::is_directory(path("data"))) {
        fail("cannot create \"" + path("data") +
             "\": " + (ec ? ec.message() : std::string("not a directory")));
        return false;
    }
    return true;
}

std::string Output::path(const std::string& relative) const {
    if (root_.empty())
        return relative;
    if (root_.back() == '/')
        return root_ + relative;
    return root_ + "/" + relative;
}

bool Output::writeBytes(const std::string& relative, const std::string& bytes) {
    const std::string full = path(relative);
    std::FILE* f = std::fopen(full.c_str(), "wb");
    if (!f) {
        fail("cannot write \"" + full + "\": " + std::strerror(errno));
        return false;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    const bool closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed) {
        fail("cannot write \"" + full + "\": write failed");
        return false;
    }
    return true;
}

namespace {

// libpng reports errors through longjmp; the message is kept for the caller.
struct PngSink {
    std::string bytes;
    char message[160] = {};
};

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes.append(reinterpret_cast<const char*>(data), length);
}

void pngFlush(png_structp) {}

void pngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

} // namespace

bool Output::writePng(const std::string& relative, int width, int height, int components,
                      const std::vector<std::uint8_t>& pixels) {
    static const int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                 PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    if (components < 1 || components > 4 || width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * height * components) {
        fail("internal error: bad picture for \"" + path(relative) + "\"");
        return false;
    }
    PngSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fail("cannot encode \"" + path(relative) + "\": out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fail("cannot encode \"" + path(relative) + "\": " + sink.message);
        return false;
    }
    png_set_write_fn(png, &sink, pngWrite, pngFlush);
    // No time or text chunks: the same pixels must give the same bytes.
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, width, height, 8, kTypes[components], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * components;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + stride * y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return writeBytes(relative, sink.bytes);
}

} // namespace assets
