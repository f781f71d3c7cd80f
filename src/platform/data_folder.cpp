// The data folder lookup: --dir, the working directory, the program's own
// folder, then the installed share folder beside it, each taken only when it
// holds Canopy's files.
#include "platform/data_folder.h"

#include "facts/data_files.h"

#include <system_error>

namespace canopy {

namespace {

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool holdsADataFile(const std::filesystem::path& dir) {
    for (const char* name : files::kDataFiles)
        if (isFile(dir / name))
            return true;
    return false;
}

bool hasDataFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir / files::kDataFolder, ec);
}

} // namespace

const char* installedDataFromPrograms() {
    return CANOPY_INSTALLED_DATA; // from the install layout (GNUInstallDirs)
}

bool holdsCanopyData(const std::filesystem::path& dir) {
    return isFile(dir / files::kMusic) && holdsADataFile(dir);
}

bool holdsAnyCanopyFile(const std::filesystem::path& dir) {
    // Anything under one of the names counts: a damaged folder is still meant as
    // Canopy's, and its loaders name each file they refuse.
    auto there = [&dir](const char* name) {
        std::error_code ec;
        return std::filesystem::symlink_status(dir / name, ec).type() !=
               std::filesystem::file_type::not_found;
    };
    if (there(files::kMusic))
        return true;
    for (const char* name : files::kDataFiles)
        if (there(name))
            return true;
    return false;
}

DataFolderChoice chooseDataFolder(const std::string& dirOption,
                                  const std::filesystem::path& workingDir,
                                  const std::filesystem::path& executable) {
    DataFolderChoice choice;
    if (!dirOption.empty()) {
        if (holdsAnyCanopyFile(dirOption))
            choice.folder = dirOption;
        return choice;
    }
    if (holdsCanopyData(workingDir)) {
        choice.folder = workingDir;
        return choice;
    }
    if (hasDataFolder(workingDir))
        choice.passedOver = workingDir;
    if (!executable.empty()) {
        const std::filesystem::path programs = executable.parent_path();
        // Normalised, so messages name /usr/share/canopy, not /usr/bin/../share/canopy.
        const std::filesystem::path installed =
            (programs / installedDataFromPrograms()).lexically_normal();
        for (const std::filesystem::path& candidate : {programs, installed})
            if (holdsCanopyData(candidate)) {
                choice.folder = candidate;
                return choice;
            }
    }
    return choice;
}

namespace {

std::filesystem::path runningProgram() {
    std::error_code ec;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        executable.clear();
    return executable;
}

} // namespace

DataFolderChoice findDataFolder(const std::string& dirOption) {
    return chooseDataFolder(dirOption, ".", runningProgram());
}

std::filesystem::path chooseProgramIcon(const std::filesystem::path& executable) {
    if (executable.empty())
        return {};
    const std::filesystem::path programs = executable.parent_path();
    const std::filesystem::path built = programs / "icon/canopy.png";
    // The share folder is installedDataFromPrograms()'s parent (share/canopy).
    const std::filesystem::path installed =
        (programs / installedDataFromPrograms() / "../icons/hicolor/256x256/apps/canopy.png")
            .lexically_normal();
    for (const std::filesystem::path& candidate : {built, installed})
        if (isFile(candidate))
            return candidate;
    return {};
}

std::filesystem::path findProgramIcon() {
    return chooseProgramIcon(runningProgram());
}

} // namespace canopy
