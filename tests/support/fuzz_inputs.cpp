// Lists the kept fuzz inputs of a target.
#include "support/fuzz_inputs.h"

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace canopy_test {

// Gathers the kept inputs of one target from its crashes and seeds folders, under
// CANOPY_SOURCE_DIR or, when that is unset, the working directory.
std::vector<fs::path> fuzzInputsOf(const std::string& target) {
    const char* source = std::getenv("CANOPY_SOURCE_DIR");
    const fs::path fuzz = fs::path(source ? source : ".") / "tests" / "fuzz";
    std::vector<fs::path> files;
    for (const char* kind : {"crashes", "seeds"}) {
        const fs::path dir = fuzz / kind / target;
        // A target may lack either folder; directory_iterator would throw on a missing one.
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
    }
    // Directory iteration order is unspecified, so sorting keeps replays repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace canopy_test
