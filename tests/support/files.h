// Small file helpers shared by the tests: whole files as strings, and fixed
// "random" bytes for damaged-file fixtures.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace canopy_test {

using Bytes = std::vector<std::uint8_t>;

// The whole file, or "" when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `size` bytes from a fixed linear congruential generator started at `seed`: the
// same "random" file on every run.
inline Bytes randomBytes(std::uint32_t seed, size_t size = 4096) {
    Bytes out(size);
    std::uint32_t state = seed;
    for (auto& b : out) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

} // namespace canopy_test
