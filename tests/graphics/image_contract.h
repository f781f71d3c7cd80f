// What Texture::load promises whatever the file: shared by the image fuzz targets
// (which trap on a breach) and the regression test over their crash inputs.
#pragma once

#include "graphics/texture.h"

#include <cstddef>
#include <string>

namespace canopy_test {

// Loads `path` and says how the result breaks the contract, or "" when it holds.
// A null result leaves the sizes untouched (a JPEG alone may write its sizes and 4
// before refusing its channel count); a buffer comes with sane sizes, and every
// byte of width x height x components is read, for AddressSanitizer to check.
inline std::string loadBreach(const char* path) {
    int width = -1, height = -1, components = -1;
    unsigned char* pixels = Texture::load(path, &width, &height, &components);
    if (!pixels) {
        if (width == -1 && height == -1 && components == -1)
            return "";
        if (components == 4 && width > 0 && height > 0)
            return "";
        return "sizes written on failure";
    }
    std::string breach;
    if (width <= 0 || height <= 0 || components < 1 || components > 4 ||
        !canopy::imageSizeAllowed(static_cast<unsigned long>(width),
                                  static_cast<unsigned long>(height))) {
        breach = "bad sizes " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                 std::to_string(components);
    } else {
        const std::size_t size = static_cast<std::size_t>(width) * height * components;
        volatile unsigned sum = 0;
        for (std::size_t i = 0; i < size; ++i)
            sum = sum + pixels[i];
    }
    delete[] pixels;
    return breach;
}

} // namespace canopy_test
