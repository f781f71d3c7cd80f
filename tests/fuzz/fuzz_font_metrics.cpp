// libFuzzer target: the font metrics reader on arbitrary text. Traps unless it
// reports 0 to 256 widths supplied and leaves every other width at 0.
#include "graphics/font.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    int widths[256];
    for (int& w : widths)
        w = -1;
    const int count = canopy::readFontWidths(in, widths);
    if (count < 0 || count > 256)
        __builtin_trap();
    for (int i = count; i < 256; ++i)
        if (widths[i] != 0)
            __builtin_trap();
    return 0;
}
