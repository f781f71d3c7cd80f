// The temporary file beside the target, flushed, then renamed into place with or
// without replacing what is there. Needs POSIX and Linux's renameat2.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace canopy {
namespace {

std::string systemError(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// ".NAME.tmp-PID-N" in the target's folder: hidden, and a name no other writer of
// this process uses; O_EXCL settles a clash with anyone else's.
std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path path(target);
    const std::string name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                             "-" + std::to_string(++counter);
    return (path.parent_path() / name).string();
}

// Renames without ever replacing: false with errno EEXIST when `to` exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

bool AtomicFile::create(const std::string& target, std::string& error) {
    abandon();
    target_ = target;
    closed_ = refused_ = false;
    // A target ending in a separator names no file; its temporary would be ".tmp-..."
    // inside that folder.
    if (target.empty() || std::filesystem::path(target).filename().empty()) {
        error = systemError(EISDIR);
        return false;
    }
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = temporaryName(target);
        // 0666 less the umask: the rights any new file gets.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        error = systemError(errno);
        temporary_.clear();
        return false;
    }
    return true;
}

bool AtomicFile::write(std::string_view bytes, std::string& error) {
    if (fd_ < 0 || file_ || closed_) {
        error = systemError(EBADF);
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = systemError(n == 0 ? EIO : errno);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::FILE* AtomicFile::stream(std::string& error) {
    if (!file_ && fd_ >= 0 && !closed_) {
        file_ = ::fdopen(fd_, "wb");
        if (!file_)
            error = systemError(errno);
    }
    return file_;
}

bool AtomicFile::finish(std::string& error) {
    if (closed_)
        return true;
    if (fd_ < 0) {
        error = systemError(EBADF);
        return false;
    }
    // On the disk before it takes the final name, so a crash cannot leave a
    // renamed but empty file.
    // A stream's failed write may have happened in an earlier fwrite, which only
    // leaves the error flag set: the flush alone would not tell.
    int code = 0;
    errno = 0;
    if (file_ && (std::fflush(file_) != 0 || std::ferror(file_)))
        code = errno ? errno : EIO;
    if (!code && ::fsync(fd_) != 0)
        code = errno;
    const int closed = file_ ? std::fclose(file_) : ::close(fd_);
    if (closed != 0 && !code)
        code = errno;
    file_ = nullptr;
    fd_ = -1;
    if (code) {
        error = systemError(code);
        abandon();
        return false;
    }
    closed_ = true;
    return true;
}

bool AtomicFile::commit(ExistingFile existing, std::string& error, const std::string& path) {
    refused_ = false;
    if (temporary_.empty()) {
        error = systemError(EBADF);
        return false;
    }
    if (!finish(error))
        return false;
    const std::string& final = path.empty() ? target_ : path;
    const bool moved = existing == ExistingFile::Replace
                           ? std::rename(temporary_.c_str(), final.c_str()) == 0
                           : renameNoReplace(temporary_, final);
    if (!moved) {
        const int code = errno;
        error = systemError(code);
        refused_ = existing == ExistingFile::Refuse && code == EEXIST;
        if (!refused_ && !keepOnFailure_)
            abandon();
        return false;
    }
    temporary_.clear();
    return true;
}

std::string AtomicFile::release() {
    std::string kept;
    std::swap(kept, temporary_);
    abandon(); // closes it; with no temporary name left, removes nothing
    return kept;
}

void AtomicFile::abandon() {
    if (file_)
        std::fclose(file_);
    else if (fd_ >= 0)
        ::close(fd_);
    file_ = nullptr;
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, ExistingFile existing,
                         std::string& error) {
    AtomicFile file;
    std::string reason;
    if (!file.create(path, reason)) {
        error = "cannot create a file beside it: " + reason;
        return false;
    }
    if (!file.write(bytes, reason) || !file.commit(existing, reason)) {
        error = "cannot write: " + reason;
        return false;
    }
    return true;
}

} // namespace canopy

namespace canopy {

std::vector<std::string> staleTemporaries(const std::string& target) {
    std::vector<std::string> stale;
    const std::filesystem::path path(target);
    if (path.filename().empty())
        return stale;
    const std::string prefix = "." + path.filename().string() + ".tmp-";
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::error_code failed;
    for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
         it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        // PID-N, both all digits.
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        auto digits = [](const std::string& s) {
            return !s.empty() && s.size() < 10 &&
                   std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash == std::string::npos || !digits(rest.substr(0, dash)) ||
            !digits(rest.substr(dash + 1)))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
        // Another process's name, and that process is gone: nobody will finish it.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string full = (path.parent_path() / name).string();
        struct stat info {};
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            stale.push_back(full);
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

std::string numberedName(const std::string& path, int n) {
    const std::filesystem::path p(path);
    return (p.parent_path() /
            (p.stem().string() + "-" + std::to_string(n) + p.extension().string()))
        .string();
}

bool renameToFreeName(const std::string& from, const std::string& path, std::string& placedAt,
                      std::string& error) {
    for (int n = 1; n < 1000; ++n) {
        placedAt = numberedName(path, n);
        if (renameNoReplace(from, placedAt))
            return true;
        if (errno != EEXIST) {
            error = systemError(errno);
            return false;
        }
    }
    error = systemError(EEXIST);
    return false;
}

} // namespace canopy
