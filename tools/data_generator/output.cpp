// Writing the generated files under OUTDIR, each one atomically.
#include "output.h"

#include "facts/data_files.h"
#include "media/png_file.h"
#include "platform/atomic_file.h"
#include "platform/report.h"

#include <filesystem>
#include <system_error>

namespace canopy::datagen {

// Builds full paths from the root folder and writes bytes or pictures there, replacing what
// already exists. Pictures are encoded in memory and then take the same route as plain bytes, so a
// failed encode leaves an earlier file as it was. Each step returns false on failure and records
// the problem for report to print.
bool Output::prepare(const std::string& folder) {
    const std::string data = folder.empty() ? root_ : path(folder);
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec || !std::filesystem::is_directory(data)) {
        // The path here is already complete, so this calls fail; failOn would put the root in
        // front a second time.
        fail(data, "cannot create the folder: " +
                       (ec ? ec.message() : std::string("a file of that name is in the way")));
        return false;
    }
    return true;
}

std::string Output::path(const std::string& relative) const {
    if (root_.empty())
        return relative;
    if (root_.back() == '/')
        return root_ + relative;
    return root_ + "/" + relative;
}

bool Output::writeBytes(const std::string& relative, const std::string& bytes) {
    std::string error;
    if (!canopy::writeFileAtomically(path(relative), bytes, canopy::ExistingFile::Replace, error)) {
        failOn(relative, error);
        return false;
    }
    return true;
}

bool Output::writeRgbaPng(const std::string& relative, int width, int height,
                          const std::vector<std::uint8_t>& rgba) {
    std::string png, error;
    if (!canopy::encodePng({width, height, 4, rgba}, png, error)) {
        failOn(relative, error);
        return false;
    }
    return writeBytes(relative, png);
}

void Output::report() const {
    if (failed())
        canopy::reportFile(file_, "%s", problem_.c_str());
}

} // namespace canopy::datagen
