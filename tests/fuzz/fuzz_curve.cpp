// libFuzzer target: the keyframe curve reader on arbitrary text, then evaluation
// across and beyond 0..1. Traps when the contract in asset_contract.h breaks.
#include "support/asset_contract.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The loader's information and error lines would flood the log.
    static std::ostringstream quiet;
    static std::streambuf* const savedOut = std::cout.rdbuf(quiet.rdbuf());
    static std::streambuf* const savedErr = std::cerr.rdbuf(quiet.rdbuf());
    (void)savedOut;
    (void)savedErr;
    quiet.str("");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!canopy_contract::curveBreach(text).empty())
        __builtin_trap();
    return 0;
}
