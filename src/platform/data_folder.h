// Where the presentation's files are: the folder that holds data/ and the music,
// for a build tree, an installed tree under any prefix, or a folder of the
// user's own. Needs only the C++ library and /proc/self/exe.
#pragma once

#include <filesystem>
#include <string>

namespace canopy {

// The installed data folder relative to the installed programs' folder
// ("../share/canopy" for the usual layout), so an installed tree can be moved.
const char* installedDataFromPrograms();

// True when `dir` is Canopy's data folder: it holds the soundtrack and at least
// one of the files of data/ (facts/data_files.h). A data/ of something else (a
// readme, another program's pictures) does not count.
bool holdsCanopyData(const std::filesystem::path& dir);

// True when `dir` holds anything under one of Canopy's names at all: the
// soundtrack or one of data/ (a folder or a broken link under such a name counts).
bool holdsAnyCanopyFile(const std::filesystem::path& dir);

// What the lookup found.
struct DataFolderChoice {
    std::filesystem::path folder; // empty: none (see `passedOver` and the --dir rule)
    // The working folder, when it has a data/ that is not Canopy's and the
    // search went on past it; empty otherwise.
    std::filesystem::path passedOver;
};

// The folder that holds data/ and the music. With `dirOption`: that folder when
// it holds any of Canopy's files (a folder being made may lack some), else none.
// Without: the first of `workingDir`, the folder of `executable` (the build
// tree) and that folder joined with installedDataFromPrograms() (an installed
// tree) that holdsCanopyData; none when no candidate does. An empty
// `executable` leaves the working folder alone.
DataFolderChoice chooseDataFolder(const std::string& dirOption,
                                  const std::filesystem::path& workingDir,
                                  const std::filesystem::path& executable);

// chooseDataFolder for this process: the working directory (".") and the
// running program, its links followed (/proc/self/exe).
DataFolderChoice findDataFolder(const std::string& dirOption);

// The program's 256 x 256 PNG icon for its window, found beside `executable`:
// icon/canopy.png (the build tree stages it there), else the hicolor theme's
// copy under the installed share folder; empty when neither is a file.
std::filesystem::path chooseProgramIcon(const std::filesystem::path& executable);

// chooseProgramIcon for the running program.
std::filesystem::path findProgramIcon();

} // namespace canopy
