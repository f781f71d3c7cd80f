// PNG writing and reading for tests.
#include "support/png_io.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace canopy_test {

bool writePng(const std::string& path, int width, int height, int components,
              const std::vector<std::uint8_t>& pixels) {
    // Indexed directly by the component count, so slot 0 is only a filler and 3 picks RGB; the
    // range check below has to come before the lookup.
    static const int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                 PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    // Widening width first makes the whole product size_t. A 2x2 RGB image needs 12 bytes; a
    // longer buffer is accepted and its tail ignored.
    if (components < 1 || components > 4 ||
        pixels.size() < static_cast<size_t>(width) * height * components)
        return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, so a failure in a call
    // below ends in this cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, kTypes[components], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: in an RGB image 5 pixels wide, row 2 starts at byte 30.
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() +
                                                 static_cast<size_t>(y) * width * components));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

bool readPngRgba(const std::string& path, int& width, int& height,
                 std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must follow the begin call, which fills in the file's own format, and precede
    // PNG_IMAGE_SIZE, which computes the buffer from this one at 4 bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Set only on success, so a failed read leaves the caller's width and height alone.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

std::string tempDir(const std::string& name) {
    const char* base = std::getenv("CANOPY_TEST_TMP");
    // ctest runs tests as parallel processes: the process id keeps their folders apart.
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp/canopy-test") /
                                (name + "-" + std::to_string(getpid()));
    // A second call with the same name in one process empties the folder the first call returned.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace canopy_test
