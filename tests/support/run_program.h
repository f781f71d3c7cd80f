// Runs one of the built programs as a child process and captures what it says.
#pragma once

#include <string>
#include <vector>

namespace canopy_test {

struct ProgramResult {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

// argv[0] is a path; `env` entries ("NAME=value", or "NAME=" to unset) change
// the child's environment; `cwd` (if not empty) is its working directory.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {}, const std::string& cwd = {});

// The folder of the built programs (CANOPY_BIN_DIR).
std::string binDir();

} // namespace canopy_test
