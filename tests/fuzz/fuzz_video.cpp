// libFuzzer target: readVideo on a file holding the input, as canopy-inspect video
// and flashes read it (tests/support/video_contract.h). Traps when the result
// breaks the reader's contract. The libraries of FFmpeg are not instrumented: the
// coverage that guides the mutations is our reader's, the sanitizers still see
// every byte it hands on.
#include "support/video_contract.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes a file name; /dev/shm keeps the file in memory where it exists.
    static const std::string path =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/canopy-fuzz-" +
        std::to_string(getpid()) + ".film";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size))
        std::abort();
    std::fclose(f);
    if (!canopy_test::videoBreach(path).empty())
        __builtin_trap();
    return 0;
}
