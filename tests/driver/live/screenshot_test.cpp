// Screenshot files: the name from the demo time, the PNG's size, orientation and
// pixels, a taken name never replaced, and a folder that cannot be written.
#include "driver/live/screenshot.h"

#include "support/file_size_limit.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

using canopy_test::readPngRgba;
using canopy_test::tempDir;

namespace {

// Sorted because directory iteration has no specified order, so a test can compare the result with
// a literal list. A folder that does not exist throws.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// 800 x 600 RGB rows bottom first, as the GL reads them: a gradient, with the
// first pixel read (the lower-left corner) pure red.
std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> rgb(800 * 600 * 3);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // The offset is counted in pixels, then times 3 bytes: x = 1, y = 2 gives (2 * 800 +
            // 1) * 3 = 4803.
            std::uint8_t* p = &rgb[(static_cast<size_t>(y) * 800 + x) * 3];
            // The casts keep the low 8 bits, so x = 300 is stored as 44. Red follows the column
            // and green the row, so a flipped or transposed picture does not match.
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x ^ y);
        }
    // Must follow the loop, which leaves this pixel black since x and y are both 0 there.
    rgb[0] = 255;
    rgb[1] = rgb[2] = 0;
    return rgb;
}

} // namespace

TEST(Screenshot, NamedByDemoTime) {
    // Seconds padded to three whole digits, with two decimals: 9.999 rounds up to 010.00 instead
    // of being cut to 009.99, and a negative time is named as zero.
    const std::map<float, std::string> names = {
        {93.45f, "canopy-093.45.png"}, {0.0f, "canopy-000.00.png"},   {-2.0f, "canopy-000.00.png"},
        {178.0f, "canopy-178.00.png"}, {9.999f, "canopy-010.00.png"}, {5.004f, "canopy-005.00.png"},
    };
    for (const auto& [t, name] : names)
        EXPECT_EQ(canopy::screenshotName(t), name) << t;
    EXPECT_EQ(canopy::screenshotName(93.45f, 2), "canopy-093.45-2.png");
}

TEST(Screenshot, WritesThePictureUprightAndNeverReplacesAFile) {
    std::string dir = tempDir("shots");
    // Someone's file under the first name: it stays as it is.
    { std::ofstream(dir + "/canopy-012.50.png") << "keep"; }
    auto rgb = picture();
    ::testing::internal::CaptureStderr();
    // Both saves ask for the same time. The first finds the plain name taken and moves on to -1,
    // the second finds that taken too and gets -2.
    std::string first = canopy::saveScreenshot(dir, 12.5f, rgb, 800, 600);
    std::string second = canopy::saveScreenshot(dir, 12.5f, rgb, 800, 600);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, dir + "/canopy-012.50-1.png");
    EXPECT_EQ(second, dir + "/canopy-012.50-2.png");
    EXPECT_EQ(err, "canopy: screenshot saved: " + first + "\ncanopy: screenshot saved: " + second +
                       "\n");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"canopy-012.50-1.png", "canopy-012.50-2.png",
                                                      "canopy-012.50.png"}))
        << "no temporary file is left";
    std::ifstream kept(dir + "/canopy-012.50.png");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");

    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    // These three are assertions because the indexing below relies on exactly 800 x 600 pixels of
    // 4 bytes.
    ASSERT_TRUE(readPngRgba(first, w, h, rgba));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // The PNG's last row is the GL's first: the red corner is at the bottom left.
    const std::uint8_t* corner = &rgba[(599u * 800) * 4];
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 0);
    // Counted and checked once, so a broken picture gives one failure and not up to 479,999.
    int mismatches = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // picture() overwrote the gradient here; the corner was checked above.
            if (x == 0 && y == 0)
                continue;
            // Rows are mirrored between the two buffers: y = 0 is PNG row 599 and y = 599 is row
            // 0.
            const std::uint8_t* p = &rgba[(static_cast<size_t>(599 - y) * 800 + x) * 4];
            mismatches += p[0] != static_cast<std::uint8_t>(x) ||
                          p[1] != static_cast<std::uint8_t>(y) ||
                          p[2] != static_cast<std::uint8_t>(x ^ y) || p[3] != 255;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(Screenshot, AFolderThatCannotBeWrittenGivesOneLineAndNoFile) {
    // The last folder is deliberately never created, and the save must not create it either.
    std::string missing = tempDir("shots-gone") + "/not-there";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(canopy::saveScreenshot(missing, 1.0f, picture(), 800, 600), "");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason after the colon is left open.
    EXPECT_EQ(err.rfind(missing + "/canopy-001.00.png: cannot save the screenshot:", 0), 0u) << err;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(Screenshot, AWriteCutShortLeavesNoFileUnderAnyName) {
    // A file size limit stands in for a full disk: the write fails part way.
    std::string dir = tempDir("shots-full");
    // Declared outside the block so the results outlive the limit, which is needed just for the
    // save.
    std::string path, err;
    {
        // The limit has to stay below the size of the encoded PNG. A plainer picture might
        // compress to fit, and the save would then succeed.
        canopy_test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        ::testing::internal::CaptureStderr();
        path = canopy::saveScreenshot(dir, 2.0f, picture(), 800, 600);
        err = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(path, "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot save the screenshot"), std::string::npos) << err;
    // The system's reason, not libpng's "Write Error".
    EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
    EXPECT_TRUE(namesIn(dir).empty()) << "neither the picture nor its temporary file";
}

TEST(Screenshot, TheDataFolderAndAnythingInsideItAreRefused) {
    std::string root = tempDir("shots-data");
    std::filesystem::create_directories(root + "/data/deeper");
    // Shares its first letters with "data", so comparing the paths as plain text prefixes would
    // wrongly count it as inside.
    std::filesystem::create_directories(root + "/database");
    // A second name for the same folder, which is recognised only if links are resolved.
    std::filesystem::create_symlink(root + "/data", root + "/alias");
    // The folder itself counts as inside, with or without a trailing slash on either path; its
    // parent does not.
    struct Case {
        std::string folder, data;
        bool inside;
    } cases[] = {
        {root + "/data", root + "/data", true},      {root + "/data/", root + "/data", true},
        {root + "/data", root + "/data/", true},     {root + "/data/deeper", root + "/data", true},
        {root + "/alias", root + "/data", true},     {root + "/data/../data", root + "/data", true},
        {root + "/database", root + "/data", false}, {root, root + "/data", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canopy::folderInsideData(c.folder, c.data), c.inside)
            << c.folder << " in " << c.data;
}
