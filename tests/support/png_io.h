// Writing small images from tests with libpng, and reading PNGs for comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace canopy_test {

// Writes an 8-bit PNG: components 1 (grey), 2 (grey+alpha), 3 (RGB) or 4 (RGBA),
// rows top first.
bool writePng(const std::string& path, int width, int height, int components,
              const std::vector<std::uint8_t>& pixels);

// Reads any PNG to 8-bit RGBA, rows top first.
bool readPngRgba(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba);

// A fresh empty folder under the test temporary area, private to this process.
std::string tempDir(const std::string& name);

} // namespace canopy_test
