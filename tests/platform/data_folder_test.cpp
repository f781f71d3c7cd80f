// The data folder lookup, on folders made in the test: --dir first, then the
// working directory, the program's own folder (a build tree) and the share
// folder beside an installed program, each only when it holds Canopy's files.
#include "platform/data_folder.h"

#include "facts/data_files.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using canopy::chooseDataFolder;

namespace {

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file).put('\n');
}

// A folder as Canopy's: the soundtrack and one data file.
void makeCanopyFolder(const fs::path& dir) {
    touch(dir / canopy::files::kMusic);
    touch(dir / canopy::files::kCreditsModel);
}

} // namespace

TEST(DataFolder, OnlyAFolderWithCanopysFilesIsTakenInTheDocumentedOrder) {
    const fs::path root = canopy_test::tempDir("data-folder");
    // An installed tree (prefix/bin/canopy, prefix/share/canopy), a build tree
    // (bin/canopy beside its data), a working folder with Canopy's data, one with
    // a stray data/ holding a readme, one with the data files but no soundtrack,
    // one with only the soundtrack, and one with nothing.
    const fs::path installedExe = root / "prefix/bin/canopy";
    const fs::path installedData =
        (root / "prefix" / "bin" / canopy::installedDataFromPrograms()).lexically_normal();
    const fs::path buildExe = root / "build/bin/canopy";
    const fs::path withData = root / "work-with-data";
    const fs::path stray = root / "work-stray";
    const fs::path noMusic = root / "work-no-music";
    const fs::path musicOnly = root / "work-music-only";
    const fs::path empty = root / "work-empty";
    makeCanopyFolder(installedData);
    makeCanopyFolder(root / "build/bin");
    makeCanopyFolder(withData);
    touch(stray / "data/readme.txt");
    touch(noMusic / canopy::files::kFontImage);
    touch(musicOnly / canopy::files::kMusic);
    fs::create_directories(empty);
    fs::create_directories(musicOnly / "data");
    // Folders named like the soundtrack and a data file: not Canopy's data for the
    // search, but meant as Canopy's under --dir (its loaders name each one).
    const fs::path decoy = root / "work-decoy";
    fs::create_directories(decoy / canopy::files::kMusic);
    fs::create_directories(decoy / canopy::files::kTree1);
    touch(installedExe);
    touch(buildExe);

    struct Case {
        const char* what;
        std::string dir;
        fs::path working, exe;
        fs::path folder, passedOver;
    };
    const Case cases[] = {
        {"--dir with Canopy's data", withData.string(), stray, installedExe, withData, {}},
        {"--dir with some of the files", noMusic.string(), withData, installedExe, noMusic, {}},
        {"--dir with the soundtrack alone",
         musicOnly.string(),
         withData,
         installedExe,
         musicOnly,
         {}},
        {"--dir with a stray data/: refused", stray.string(), withData, installedExe, {}, {}},
        {"--dir with folders under Canopy's names",
         decoy.string(),
         withData,
         installedExe,
         decoy,
         {}},
        {"--dir with nothing: refused", empty.string(), withData, installedExe, {}, {}},
        {"the working folder before the program's", "", withData, buildExe, withData, {}},
        {"the working folder before the installed one", "", withData, installedExe, withData, {}},
        {"the build tree's own folder", "", empty, buildExe, root / "build/bin", {}},
        {"the installed share folder", "", empty, installedExe, installedData, {}},
        {"a stray data/ is passed over for the installed data", "", stray, installedExe,
         installedData, stray},
        {"data files without the soundtrack are passed over", "", noMusic, buildExe,
         root / "build/bin", noMusic},
        {"the soundtrack without data files is passed over", "", musicOnly, installedExe,
         installedData, musicOnly},
        {"folders under Canopy's names are passed over", "", decoy, buildExe, root / "build/bin",
         decoy},
        {"nothing anywhere: none", "", empty, root / "elsewhere/canopy", {}, {}},
        {"a stray data/ and nothing else: none, the stray one named",
         "",
         stray,
         root / "elsewhere/canopy",
         {},
         stray},
        {"no known program: none", "", empty, fs::path(), {}, {}},
    };
    for (const Case& c : cases) {
        const canopy::DataFolderChoice choice = chooseDataFolder(c.dir, c.working, c.exe);
        EXPECT_EQ(choice.folder, c.folder) << c.what;
        EXPECT_EQ(choice.passedOver, c.passedOver) << c.what;
    }
    // The installed folder is named without the detour through bin/.
    EXPECT_EQ(fs::path(canopy::installedDataFromPrograms()), fs::path("../share/canopy"));
}

// A program moved with its tree still finds its data: the lookup is relative.
TEST(DataFolder, AMovedInstalledTreeStillFindsItsData) {
    const fs::path root = canopy_test::tempDir("data-folder-moved");
    fs::create_directories(root / "old/bin");
    makeCanopyFolder(root / "old/share/canopy");
    fs::rename(root / "old", root / "new");
    EXPECT_EQ(chooseDataFolder("", root / "nowhere", root / "new/bin/canopy").folder,
              root / "new/share/canopy");
}

// The window's icon: the build tree's staged one beside the program, else the
// installed theme's; none when neither is there.
TEST(DataFolder, TheProgramsIconIsFoundBesideItOrInTheInstalledTheme) {
    const fs::path root = canopy_test::tempDir("program-icon");
    touch(root / "build/bin/icon/canopy.png");
    touch(root / "prefix/share/icons/hicolor/256x256/apps/canopy.png");
    fs::create_directories(root / "bare/bin");
    EXPECT_EQ(canopy::chooseProgramIcon(root / "build/bin/canopy"),
              root / "build/bin/icon/canopy.png");
    EXPECT_EQ(canopy::chooseProgramIcon(root / "prefix/bin/canopy"),
              root / "prefix/share/icons/hicolor/256x256/apps/canopy.png");
    EXPECT_EQ(canopy::chooseProgramIcon(root / "bare/bin/canopy"), fs::path());
    EXPECT_EQ(canopy::chooseProgramIcon(fs::path()), fs::path());
}
