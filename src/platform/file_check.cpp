// ReadFile: one non-blocking open, then fstat on the descriptor; FileStream reads
// it as an istream.
#include "platform/file_check.h"

#include "platform/report.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ios>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace canopy {

// Turns a path into an open descriptor for a regular file, or into the reason there is none, and
// lets a std::istream read from it. openReadFile fills a ReadFile, which owns the descriptor and
// passes it on when moved; release and releaseStdio give it to the caller, while FileStream hands
// it to a FileBuffer that keeps it for the stream's life. A descriptor is stored only when
// nonFileKindOfMode returns null for it.
const char* nonFileKindOfMode(unsigned mode) {
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "a special file";
}

ReadFile::~ReadFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1, so only one of the two objects closes the descriptor.
ReadFile::ReadFile(ReadFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), kind_(other.kind_), error_(other.error_) {
    other.fd_ = -1;
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        kind_ = other.kind_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

std::string ReadFile::problem() const {
    // The kind goes first because a socket sets both fields: ENXIO from the open and "a socket"
    // from stat.
    if (kind_)
        return std::string("is ") + kind_ + ", not a regular file";
    if (error_)
        return std::string("cannot open it (") + std::strerror(error_) + ")";
    return {};
}

int ReadFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::FILE* ReadFile::releaseStdio() {
    if (fd_ < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd_, "rb");
    // After a failed fdopen the descriptor stays here, and the destructor still closes it.
    if (file)
        fd_ = -1;
    else
        error_ = errno;
    return file;
}

ReadFile openReadFile(const char* path) {
    ReadFile file;
    if (!path) {
        file.error_ = ENOENT;
        return file;
    }
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Kept before stat runs, which may overwrite errno. A regular file without read permission
        // gets no kind, so problem() words this error.
        file.error_ = errno;
        // A socket cannot be opened at all (ENXIO); stat still names what it is,
        // and stat never waits.
        struct stat info {};
        if (::stat(path, &info) == 0)
            file.kind_ = nonFileKindOfMode(info.st_mode);
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        file.error_ = errno;
        ::close(fd);
        return file;
    }
    file.kind_ = nonFileKindOfMode(info.st_mode);
    if (file.kind_) {
        ::close(fd);
        return file;
    }
    // O_NONBLOCK was wanted for the open alone; the other status flags are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.fd_ = fd;
    file.size_ = static_cast<std::int64_t>(info.st_size);
    return file;
}

ReadFile openReadFileOrRefuse(const char* path) {
    ReadFile file = openReadFile(path);
    if (file.nonFileKind())
        reportFile(path, "is %s, not a regular file", file.nonFileKind());
    return file;
}

namespace {

// Blocks of 64 KiB straight from the descriptor; a read error surfaces as badbit
// through the exception the istream catches.
class FileBuffer : public std::streambuf {
  public:
    explicit FileBuffer(ReadFile file) : file_(std::move(file)), block_(64 * 1024) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        ssize_t got;
        do
            got = ::read(file_.fd(), block_.data(), block_.size());
        while (got < 0 && errno == EINTR);
        // Returning eof here would make a failed read look like the end of the file.
        if (got < 0)
            throw std::ios_base::failure(std::strerror(errno));
        if (got == 0)
            return traits_type::eof();
        setg(block_.data(), block_.data(), block_.data() + got);
        // to_int_type keeps a 0xFF byte distinct from eof. With full reads, a file of 100000 bytes
        // arrives as 65536, then 34464, then a read of 0 that ends it.
        return traits_type::to_int_type(*gptr());
    }

  private:
    ReadFile file_;
    std::vector<char> block_;
};

} // namespace

FileStream::FileStream(ReadFile file) : std::istream(nullptr) {
    if (!file) {
        clear(std::ios_base::failbit);
        return;
    }
    buffer_ = std::make_unique<FileBuffer>(std::move(file));
    // The base was built on a null buffer, which sets badbit; rdbuf also clears that state, so
    // reading can start.
    rdbuf(buffer_.get());
}

FileStream::~FileStream() = default;

} // namespace canopy
