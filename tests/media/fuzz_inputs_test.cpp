// Every seed and every input the video fuzzer stopped on (tests/fuzz/{seeds,
// crashes}/fuzz_video/), replayed through the fuzz target's own contract check, so
// a fixed finding stays fixed in the ordinary suite.
#include "support/fuzz_inputs.h"
#include "support/video_contract.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(VideoFuzzInputs, KeepTheReadersContract) {
    const std::vector<std::filesystem::path> files = canopy_test::fuzzInputsOf("fuzz_video");
    ASSERT_FALSE(files.empty()) << "no seeds for fuzz_video: is CANOPY_SOURCE_DIR set?";
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(canopy_test::videoBreach(file.string()), "");
    }
}
