// What Texture::load promises whatever the file: shared by the image fuzz targets
// (which trap on a breach) and the regression test over their crash inputs.
#pragma once

#include "graphics/texture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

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

// libFuzzer sees no coverage inside the system's libpng, so most mutations would
// die at the first chunk CRC check. Rewriting every complete chunk's CRC lets the
// mutated chunk contents reach libpng's parsers; inputs without the PNG signature
// pass unchanged (they exercise the signature refusal). The fuzz target and the
// replay of its inputs both go through this.
inline std::vector<std::uint8_t> withPngChunkCrcs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(data, data + size);
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || !std::equal(kSignature, kSignature + 8, data))
        return out;
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::size_t length = static_cast<std::size_t>(data[at]) << 24 |
                                   static_cast<std::size_t>(data[at + 1]) << 16 |
                                   static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 12)
            break;
        const uLong crc = crc32(0, data + at + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i)
            out[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += length + 12;
    }
    return out;
}

} // namespace canopy_test
