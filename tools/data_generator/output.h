// Where the generator writes: every file goes under OUTDIR/data (or OUTDIR for
// the music), by fixed names only. Needs libpng. The first failure is kept so
// the program can stop with one clear line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

class Output {
  public:
    explicit Output(std::string root) : root_(std::move(root)) {}

    // Creates OUTDIR/data; false (with error()) when that is impossible.
    bool prepare();
    // OUTDIR joined with a fixed relative name such as "data/tr1.png".
    std::string path(const std::string& relative) const;

    bool writeBytes(const std::string& relative, const std::string& bytes);
    // 8-bit PNG, rows top first: components 1 (grey), 2 (grey+alpha), 3 (RGB), 4 (RGBA).
    bool writePng(const std::string& relative, int width, int height, int components,
                  const std::vector<std::uint8_t>& pixels);

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(const std::string& message) {
        if (error_.empty())
            error_ = message;
    }

  private:
    std::string root_;
    std::string error_;
};

} // namespace assets
