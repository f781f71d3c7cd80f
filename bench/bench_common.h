// What every benchmark shares: --help answered before anything runs, and the one
// scratch folder of its own under TMPDIR that it writes in and removes. Needs
// only the C++ library.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace canopy_bench {

// True, after `usage` on standard output, when an argument asks for help.
inline bool askedForHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

// A folder made for this run under TMPDIR (the system's temporary folder when
// it is unset), removed with everything in it when the object goes.
class ScratchFolder {
  public:
    explicit ScratchFolder(const char* program) {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / (std::string(program) + ".XXXXXX"))
                .string();
        if (!ec && mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, or "" when it could not be made.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace canopy_bench
