// PNG encoding with png_image_write_to_memory.
#include "common/png_file.h"

#include "platform/atomic_file.h"

#include <png.h>

namespace canopy::tools {

// Packed 8-bit pixel rows become a PNG in memory through libpng's simplified API, and from there a
// file. The encoder checks the buffer against the picture's size, asks libpng how much room is
// needed, then encodes into a string of that length. The file writer runs it first and touches the
// path only if it succeeds; either step's reason ends up in `error`.
bool encodePng(int width, int height, int components, const std::vector<std::uint8_t>& pixels,
               std::string& png, std::string& error) {
    // Indexed by the component count; entry 0 only fills the unused place.
    static const png_uint_32 kFormats[] = {0, PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                           PNG_FORMAT_RGBA};
    // libpng isn't told the buffer's length, so a short one would be read past its end. A 4 x 2
    // RGB picture needs exactly 24 bytes.
    if (components < 1 || components > 4 || width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * height * components) {
        error = "pixels do not match a " + std::to_string(width) + " x " + std::to_string(height) +
                " picture of " + std::to_string(components) + " components";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = kFormats[components];
    // The first call only measures.
    png_alloc_size_t size = 0;
    // A null buffer asks for the size alone; row stride 0 means rows without padding.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        error = std::string("cannot encode the PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    png.assign(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) {
        error = std::string("cannot encode the PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    // The second call sets `size` to the bytes written.
    png.resize(size);
    return true;
}

bool writePngFile(const std::string& path, int width, int height, int components,
                  const std::vector<std::uint8_t>& pixels, std::string& error) {
    std::string png;
    return encodePng(width, height, components, pixels, png, error) &&
           writeFileAtomically(path, png, ExistingFile::Replace, error);
}

} // namespace canopy::tools
