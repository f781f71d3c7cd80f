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

// The folder that holds data/ and the music, the first of: `dirOption` when not
// empty (taken as given, even without data/); `workingDir` when it has data/;
// the folder of `executable` when it has data/ (the build tree); that folder
// joined with installedDataFromPrograms() when it has data/ (an installed
// tree). When none has data/, `workingDir`, whose loaders then name each file
// they miss. An empty `executable` skips the last two.
std::filesystem::path chooseDataFolder(const std::string& dirOption,
                                       const std::filesystem::path& workingDir,
                                       const std::filesystem::path& executable);

// chooseDataFolder for this process: the working directory (".") and the
// running program, its links followed (/proc/self/exe).
std::filesystem::path findDataFolder(const std::string& dirOption);

} // namespace canopy
