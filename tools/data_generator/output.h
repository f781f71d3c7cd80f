// Where the generator writes: every file under OUTDIR by the names of
// facts/data_files.h, each written whole or not at all (a temporary file
// renamed into place). The first failure is kept so the program can stop with
// one clear line through canopy::reportFile.
#pragma once

#include "facts/data_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace canopy::datagen {

class Output {
  public:
    explicit Output(std::string root) : root_(std::move(root)) {}

    // Creates OUTDIR/`folder` (OUTDIR itself for ""); false (with problem())
    // when that is impossible.
    bool prepare(const std::string& folder = canopy::files::kDataFolder);
    // OUTDIR joined with a fixed relative name such as "data/tr1.png".
    std::string path(const std::string& relative) const;

    bool writeBytes(const std::string& relative, const std::string& bytes);
    // 8-bit RGBA PNG, rows top first, colour not premultiplied.
    bool writeRgbaPng(const std::string& relative, int width, int height,
                      const std::vector<std::uint8_t>& rgba);

    bool failed() const { return !problem_.empty(); }
    // The first failure: the file it concerns (a full path) and what went wrong.
    const std::string& failedFile() const { return file_; }
    const std::string& problem() const { return problem_; }
    void fail(const std::string& file, const std::string& problem) {
        if (problem_.empty()) {
            file_ = file;
            problem_ = problem;
        }
    }
    // The relative name's full path and the problem.
    void failOn(const std::string& relative, const std::string& problem) {
        fail(path(relative), problem);
    }
    // Prints the first failure as "FILE: problem".
    void report() const;

  private:
    std::string root_;
    std::string file_;
    std::string problem_;
};

} // namespace canopy::datagen
