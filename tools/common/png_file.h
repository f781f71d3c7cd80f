// Plain 8-bit PNG files through libpng's simplified API, written atomically.
// Pixels are rows top first, one byte a channel: components 1 (grey),
// 2 (grey and alpha), 3 (RGB) or 4 (RGBA, not premultiplied). No time or text
// chunks, so the same pixels always give the same bytes. Needs libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace canopy::tools {

// The PNG's bytes in `png`; false with a one-line reason in `error`.
bool encodePng(int width, int height, int components, const std::vector<std::uint8_t>& pixels,
               std::string& png, std::string& error);

// encodePng, then writeFileAtomically.
bool writePngFile(const std::string& path, int width, int height, int components,
                  const std::vector<std::uint8_t>& pixels, std::string& error);

} // namespace canopy::tools
