// The data folder lookup, on folders made in the test: --dir first, then the
// working directory, the program's own folder (a build tree) and the share
// folder beside an installed program, each only when it holds data/.
#include "platform/data_folder.h"

#include "support/png_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using canopy::chooseDataFolder;

TEST(DataFolder, TheFirstFolderWithDataWinsInTheDocumentedOrder) {
    const fs::path root = canopy_test::tempDir("data-folder");
    // An installed tree (prefix/bin/canopy, prefix/share/canopy/data), a build
    // tree (bin/canopy beside bin/data), a working folder with data/ and one without.
    const fs::path installedExe = root / "prefix/bin/canopy";
    const fs::path installedData = root / "prefix" / "bin" / canopy::installedDataFromPrograms();
    const fs::path buildExe = root / "build/bin/canopy";
    const fs::path withData = root / "work-with-data";
    const fs::path withoutData = root / "work-without-data";
    for (const fs::path& dir : {installedData.lexically_normal() / "data", root / "build/bin/data",
                                withData / "data", withoutData})
        fs::create_directories(dir);
    std::ofstream(installedExe).put('\n');
    std::ofstream(buildExe).put('\n');

    struct Case {
        const char* what;
        std::string dir;
        fs::path working, exe, expected;
    };
    const Case cases[] = {
        {"--dir is taken as given", "/some/where", withData, buildExe, "/some/where"},
        {"the working folder before the program's", "", withData, buildExe, withData},
        {"the build tree's own folder", "", withoutData, buildExe, root / "build/bin"},
        {"the installed share folder", "", withoutData, installedExe,
         (root / "prefix/share/canopy").lexically_normal()},
        {"the working folder before the installed one", "", withData, installedExe, withData},
        {"nothing anywhere: the working folder", "", withoutData, root / "elsewhere/canopy",
         withoutData},
        {"no known program: the working folder", "", withoutData, fs::path(), withoutData},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseDataFolder(c.dir, c.working, c.exe), c.expected) << c.what;
    // The installed folder is named without the detour through bin/.
    EXPECT_EQ(fs::path(canopy::installedDataFromPrograms()), fs::path("../share/canopy"));
}

// A program moved with its tree still finds its data: the lookup is relative.
TEST(DataFolder, AMovedInstalledTreeStillFindsItsData) {
    const fs::path root = canopy_test::tempDir("data-folder-moved");
    fs::create_directories(root / "old/bin");
    fs::create_directories(root / "old/share/canopy/data");
    fs::rename(root / "old", root / "new");
    EXPECT_EQ(chooseDataFolder("", root / "nowhere", root / "new/bin/canopy"),
              root / "new/share/canopy");
}
