// libFuzzer target: the model file reader on arbitrary bytes (written to a temporary
// file, as the loader takes a name), then the face walk draw() makes, without GL.
// Traps when the contract in asset_contract.h breaks.
#include "support/asset_contract.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::ostringstream quiet;
    static std::streambuf* const savedErr = std::cerr.rdbuf(quiet.rdbuf());
    (void)savedErr;
    quiet.str("");
    static const std::string path = "/tmp/canopy_fuzz_mesh_" + std::to_string(getpid()) + ".data";

    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!canopy_contract::splitBreach(text.substr(0, text.find('\n'))).empty())
        __builtin_trap();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    if (!canopy_contract::meshBreach(path.c_str()).empty())
        __builtin_trap();
    return 0;
}
