// PNG encoding with png_image_write_to_memory into a buffer of the largest size a
// picture can take, so the picture is compressed once; the bytes then go through
// AtomicFile. Needs libpng.
#include "media/png_file.h"

#include <png.h>

namespace canopy {

bool encodePng(const PngPicture& picture, std::string& png, std::string& error) {
    static const png_uint_32 kFormats[] = {0, PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                           PNG_FORMAT_RGBA};
    const int w = picture.width, h = picture.height, c = picture.components;
    if (c < 1 || c > 4 || w <= 0 || h <= 0 ||
        picture.pixels.size() != static_cast<size_t>(w) * h * c) {
        error = "pixels do not match a " + std::to_string(w) + " x " + std::to_string(h) +
                " picture of " + std::to_string(c) + " components";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = kFormats[c];
    // A negative stride walks the rows from the last in memory to the first.
    const png_int_32 stride = picture.bottomFirst ? -(w * c) : 0;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    png.resize(size);
    const bool ok = png_image_write_to_memory(&image, png.data(), &size, 0, picture.pixels.data(),
                                              stride, nullptr) != 0;
    if (!ok)
        error = std::string("cannot encode the PNG: ") + image.message;
    png_image_free(&image);
    png.resize(ok ? size : 0);
    return ok;
}

bool writePng(AtomicFile& file, const PngPicture& picture, std::string& png, std::string& error) {
    if (encodePng(picture, png, error) && file.write(png, error) && file.finish(error))
        return true;
    file.abandon();
    return false;
}

bool writePngFile(const std::string& path, const PngPicture& picture, std::string& error,
                  ExistingFile existing) {
    std::string png;
    return encodePng(picture, png, error) && writeFileAtomically(path, png, existing, error);
}

} // namespace canopy
