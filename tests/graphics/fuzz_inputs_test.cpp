// Every input the fuzzers ever stopped on (tests/fuzz/crashes/<target>/) and every
// seed, replayed through the same contract checks as the fuzz targets, so a fixed
// finding stays fixed in the ordinary suite.
#include "graphics/font.h"
#include "support/fuzz_inputs.h"
#include "support/image_contract.h"
#include "support/image_files.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using canopy_test::fuzzInputsOf;

void replayImages(const std::string& target, const std::string& extension, bool pngCrcs) {
    const std::vector<fs::path> files = fuzzInputsOf(target);
    ASSERT_FALSE(files.empty()) << "no seeds for " << target << ": is CANOPY_SOURCE_DIR set?";
    // Crash inputs carry no extension: each is copied under the name the target used.
    const std::string copy = canopy_test::testTempDir() + "/input" + extension;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        canopy_test::Bytes bytes = canopy_test::readBytes(file.string());
        if (pngCrcs) // as the PNG target feeds them to the reader
            bytes = canopy_test::withPngChunkCrcs(bytes.data(), bytes.size());
        ASSERT_TRUE(canopy_test::writeBytes(copy, bytes));
        testing::internal::CaptureStderr();
        const std::string breach = canopy_test::loadBreach(copy.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(breach, "");
    }
}

TEST(FuzzInputs, PngInputsKeepTheLoaderContract) {
    replayImages("fuzz_png", ".png", true);
}

TEST(FuzzInputs, JpegInputsKeepTheLoaderContract) {
    replayImages("fuzz_jpeg", ".jpg", false);
}

TEST(FuzzInputs, FontMetricsInputsKeepTheReaderContract) {
    const std::vector<fs::path> files = fuzzInputsOf("fuzz_font_metrics");
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const canopy_test::Bytes bytes = canopy_test::readBytes(file.string());
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        int widths[256];
        std::fill(std::begin(widths), std::end(widths), -1);
        const int count = canopy::readFontWidths(in, widths);
        ASSERT_TRUE(count >= 0 && count <= 256) << count;
        for (int i = count; i < 256; ++i)
            ASSERT_EQ(widths[i], 0) << i;
    }
}

} // namespace
