// The data folder lookup: --dir, the working directory, the program's own
// folder, then the installed share folder beside it.
#include "platform/data_folder.h"

#include "facts/data_files.h"

#include <system_error>

namespace canopy {

namespace {

bool hasDataFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir / files::kDataFolder, ec);
}

} // namespace

const char* installedDataFromPrograms() {
    return CANOPY_INSTALLED_DATA; // from the install layout (GNUInstallDirs)
}

std::filesystem::path chooseDataFolder(const std::string& dirOption,
                                       const std::filesystem::path& workingDir,
                                       const std::filesystem::path& executable) {
    if (!dirOption.empty())
        return dirOption;
    if (hasDataFolder(workingDir))
        return workingDir;
    if (!executable.empty()) {
        const std::filesystem::path programs = executable.parent_path();
        if (hasDataFolder(programs))
            return programs;
        // Normalised, so messages name /usr/share/canopy, not /usr/bin/../share/canopy.
        const std::filesystem::path installed =
            (programs / installedDataFromPrograms()).lexically_normal();
        if (hasDataFolder(installed))
            return installed;
    }
    return workingDir;
}

std::filesystem::path findDataFolder(const std::string& dirOption) {
    std::error_code ec;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        executable.clear();
    return chooseDataFolder(dirOption, ".", executable);
}

} // namespace canopy
