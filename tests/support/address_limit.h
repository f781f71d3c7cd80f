// Running a loader where memory runs out: a forked child whose address space may
// grow only so far past what it uses at the fork (RLIMIT_AS), so that a file of a
// few megabytes reaches the end of memory. Header only; POSIX.
#pragma once

#include "support/png_io.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace canopy_test {

// The sanitizers reserve terabytes of shadow memory up front: no limit that a
// loader could meet would let such a process start.
inline bool addressLimitUsable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

struct LimitedRun {
    int status = -1; // the child's exit status, -1 when it died of a signal (an abort)
    std::string err; // what it wrote on standard error
};

// Runs `body` in a child limited to its size at the fork plus `headroom` bytes; the
// child exits with what `body` returns.
inline LimitedRun runWithAddressLimit(std::size_t headroom, const std::function<int()>& body) {
    static int counter = 0;
    const std::string errPath =
        tempDir("limit-" + std::to_string(getpid()) + "-" + std::to_string(counter++)) + "/err";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        unsigned long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        const rlimit bound{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &bound) != 0)
            _exit(125);
        const int status = body();
        std::fflush(stderr);
        _exit(status);
    }
    LimitedRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

// Whether `bytes` can be had right now: after a failed load, whether it gave back
// what it had taken.
inline bool canAllocate(std::size_t bytes) {
    char* block = new (std::nothrow) char[bytes];
    if (!block)
        return false;
    // Touched, so the pages are really there.
    for (std::size_t i = 0; i < bytes; i += 4096)
        block[i] = 1;
    delete[] block;
    return true;
}

} // namespace canopy_test
