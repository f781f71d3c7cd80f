// Opening a file to read, once: without blocking, then checked on the open
// descriptor, so nothing can be swapped in between the check and the read. Every
// loader and every tool reads its files through here. Needs only POSIX.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <streambuf>

namespace canopy {

// A regular file open for reading, or why there is none. A named pipe or a device
// opens without waiting (O_NONBLOCK), never becomes the controlling terminal
// (O_NOCTTY) and never reaches a child (O_CLOEXEC); fstat on that descriptor then
// refuses it. A regular file is handed over in blocking mode.
class ReadFile {
  public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&& other) noexcept;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::int64_t size() const { return size_; }
    // What stands at the path when it is not a regular file ("a directory", "a
    // named pipe", ...), or null.
    const char* nonFileKind() const { return kind_; }
    // The errno of an open that failed (ENOENT for a missing file), or 0.
    int openError() const { return error_; }
    // "is a named pipe, not a regular file" or "cannot open it (No such file or
    // directory)": the reason in the words the loaders' lines use.
    std::string problem() const;

    // The descriptor, now the caller's to close.
    int release();
    // The file as a stdio stream ("rb"), now the caller's to close; null when there
    // is no file.
    std::FILE* releaseStdio();

  private:
    friend ReadFile openReadFile(const char* path);
    int fd_ = -1;
    std::int64_t size_ = 0;
    const char* kind_ = nullptr;
    int error_ = 0;
};

// Opens `path` as above. Says nothing: the caller words its own line.
ReadFile openReadFile(const char* path);

// The same, and when `path` names something other than a regular file, reports
// "PATH: is a directory, not a regular file" (or what else stands there); a file
// that is missing or unreadable is left to the caller's own line.
ReadFile openReadFileOrRefuse(const char* path);

// A std::istream over an opened file, read in large blocks; a failed read sets
// badbit, as with std::ifstream. Built from an empty ReadFile it is failed from the
// start, as an std::ifstream whose open failed.
class FileStream : public std::istream {
  public:
    explicit FileStream(ReadFile file);
    ~FileStream() override;

  private:
    std::unique_ptr<std::streambuf> buffer_;
};

// Names a file type from its stat mode ("a named pipe", ...), or null for a
// regular file.
const char* nonFileKindOfMode(unsigned mode);

} // namespace canopy
