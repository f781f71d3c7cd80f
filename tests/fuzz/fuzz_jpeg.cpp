// libFuzzer target: Texture::load on a ".jpg" file holding the input, i.e. loadJPEG
// through libjpeg's error recovery to the RGBA buffer. Traps when the result breaks the
// loader's contract (tests/support/image_contract.h).
#include "support/image_contract.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes a file name; /dev/shm keeps the file in memory where it exists.
    static const std::string path =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/canopy-fuzz-" +
        std::to_string(getpid()) + ".jpg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size))
        std::abort();
    std::fclose(f);
    if (!canopy_test::loadBreach(path.c_str()).empty())
        __builtin_trap();
    return 0;
}
