// Every seed and every input the curve and model fuzzers stopped on
// (tests/fuzz/{seeds,crashes}/fuzz_{curve,mesh}/), replayed through the fuzz targets'
// own contract checks, so a fixed finding stays fixed in the ordinary suite.
#include "support/asset_contract.h"
#include "support/fuzz_inputs.h"
#include "support/png_io.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using canopy_test::fuzzInputsOf;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AssetFuzzInputs, CurveInputsKeepTheContract) {
    const std::vector<fs::path> files = fuzzInputsOf("fuzz_curve");
    ASSERT_FALSE(files.empty()) << "no seeds for fuzz_curve: is CANOPY_SOURCE_DIR set?";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        EXPECT_EQ(canopy_contract::curveBreach(readText(file)), "");
    }
}

TEST(AssetFuzzInputs, MeshInputsKeepTheContract) {
    const std::vector<fs::path> files = fuzzInputsOf("fuzz_mesh");
    ASSERT_FALSE(files.empty()) << "no seeds for fuzz_mesh: is CANOPY_SOURCE_DIR set?";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string text = readText(file);
        EXPECT_EQ(canopy_contract::splitBreach(text.substr(0, text.find('\n'))), "");
        StreamCapture err(std::cerr);
        EXPECT_EQ(canopy_contract::meshBreach(file.string().c_str()), "");
    }
}
