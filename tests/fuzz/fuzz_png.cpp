// libFuzzer target: Texture::load on a ".png" file holding the input, i.e. loadPNG
// from the signature test to the packed buffer. Traps when the result breaks the
// loader's contract (tests/support/image_contract.h). Chunk CRCs are rewritten
// first (withPngChunkCrcs) so that mutations reach libpng's chunk parsers.
#include "support/image_contract.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes a file name; /dev/shm keeps the file in memory where it exists.
    static const std::string path =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/canopy-fuzz-" +
        std::to_string(getpid()) + ".png";
    const std::vector<std::uint8_t> input = canopy_test::withPngChunkCrcs(data, size);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(input.data(), 1, size, f) != size))
        std::abort();
    std::fclose(f);
    if (!canopy_test::loadBreach(path.c_str()).empty())
        __builtin_trap();
    return 0;
}
