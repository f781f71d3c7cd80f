// fork/exec with both output streams captured to files.
#include "support/run_program.h"

#include "support/png_io.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace canopy_test {

namespace {
// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& cwd) {
    static int counter = 0;
    // The counter gives each run its own folder, since tempDir empties one whose name is reused.
    std::string dir = tempDir("run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::string outPath = dir + "/out", errPath = dir + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Capturing to files lets the parent simply wait: a child with much output cannot block on
        // a full pipe.
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& e : env) {
            // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
            auto eq = e.find('=');
            std::string name = e.substr(0, eq), value = e.substr(eq + 1);
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // A relative argv[0] is resolved after this change of folder.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the parent, which sees status 127.
        _exit(127);
    }
    ProgramResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

std::string binDir() {
    const char* dir = std::getenv("CANOPY_BIN_DIR");
    return dir ? dir : ".";
}

} // namespace canopy_test
