// QuietStderr: standard error pointed at /dev/null and back, counted across
// threads, with our lines let through. Needs POSIX.
#include "platform/quiet_stderr.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace canopy {
namespace {

std::mutex quietLock;
int quieted = 0; // QuietStderr objects alive
int realFd = -1; // the real standard error while quieted, else -1

} // namespace

QuietStderr::QuietStderr() {
    std::lock_guard lock(quietLock);
    if (quieted++ > 0)
        return;
    std::fflush(stderr);
    realFd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (realFd >= 0 && null >= 0)
        ::dup2(null, 2);
    if (null >= 0)
        ::close(null);
}

QuietStderr::~QuietStderr() {
    std::lock_guard lock(quietLock);
    if (--quieted > 0)
        return;
    std::fflush(stderr);
    if (realFd >= 0) {
        ::dup2(realFd, 2);
        ::close(realFd);
        realFd = -1;
    }
}

void writeStandardError(const std::string& line) {
    std::lock_guard lock(quietLock);
    if (realFd < 0) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(realFd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere to say it
        done += static_cast<size_t>(n);
    }
}

} // namespace canopy
