// Every seed and every input the curve and model fuzzers stopped on
// (tests/fuzz/{seeds,crashes}/fuzz_{curve,mesh}/), replayed through the fuzz targets'
// own contract checks, so a fixed finding stays fixed in the ordinary suite.
#include "asset_contract.h"
#include "stream_capture.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsOf(const std::string& target) {
    const char* source = std::getenv("CANOPY_SOURCE_DIR");
    const fs::path fuzz = fs::path(source ? source : ".") / "tests" / "fuzz";
    std::vector<fs::path> files;
    for (const char* kind : {"crashes", "seeds"}) {
        const fs::path dir = fuzz / kind / target;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AssetFuzzInputs, CurveInputsKeepTheContract) {
    const std::vector<fs::path> files = inputsOf("fuzz_curve");
    ASSERT_FALSE(files.empty()) << "no seeds for fuzz_curve: is CANOPY_SOURCE_DIR set?";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        EXPECT_EQ(canopy_contract::curveBreach(readText(file)), "");
    }
}

TEST(AssetFuzzInputs, MeshInputsKeepTheContract) {
    const std::vector<fs::path> files = inputsOf("fuzz_mesh");
    ASSERT_FALSE(files.empty()) << "no seeds for fuzz_mesh: is CANOPY_SOURCE_DIR set?";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string text = readText(file);
        EXPECT_EQ(canopy_contract::splitBreach(text.substr(0, text.find('\n'))), "");
        StreamCapture err(std::cerr);
        EXPECT_EQ(canopy_contract::meshBreach(file.string().c_str()), "");
    }
}
