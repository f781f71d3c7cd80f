// Writing a file so that nobody ever sees half of it under its name: the bytes go
// to a new hidden file beside the target (".NAME.PID-N"), are flushed to the disk,
// and that file is renamed into place, replacing the target or refusing to. On
// any failure the temporary file is removed; the ones a killed process left are
// found by name. Needs POSIX (Linux's renameat2).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace canopy {

// What to do when the final name already exists.
enum class ExistingFile { Replace, Refuse };

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { abandon(); } // a file never committed leaves nothing behind

    // Creates the empty temporary file beside `target`, exclusively (it never
    // truncates or follows anything already there), with the rights a new file
    // gets. False with the system's reason in `error` ("Permission denied").
    bool create(const std::string& target, std::string& error);

    // The temporary file, for writers that reopen it by name (libavformat).
    const std::string& temporaryPath() const { return temporary_; }

    // Appends `bytes`. False with the system's reason ("No space left on device").
    bool write(std::string_view bytes, std::string& error);

    // The temporary file as a stdio stream, for writers that take one (libpng);
    // owned here, flushed and closed by commit. Null with the reason in `error`.
    std::FILE* stream(std::string& error);

    // Flushes the file to the disk and closes it, so a write that fails late (a
    // full disk) shows here. Commit does it when it was not done. False with the
    // reason; the temporary file is removed then.
    bool finish(std::string& error);

    // Finishes the file and renames it to `path` (the target when empty; another
    // name must be in the same folder). False with the reason in `error`: then the
    // temporary file is removed, except when `existing` is Refuse and the name is
    // taken (refused() is then true), so the caller may try another name.
    bool commit(ExistingFile existing, std::string& error, const std::string& path = {});

    // The last commit failed only because its name exists.
    bool refused() const { return refused_; }

    // From now on a commit that fails leaves the finished temporary file where it
    // is (a film too dear to lose), for release().
    void keepOnFailure() { keepOnFailure_ = true; }
    // Gives up the temporary file as it is, under its hidden name, which is
    // returned; nothing removes it afterwards. "" when there is none.
    std::string release();

    // Closes and removes the temporary file; nothing once committed.
    void abandon();

  private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    std::FILE* file_ = nullptr; // when stream() was asked for; owns fd_ then
    bool closed_ = false;       // flushed to the disk and closed
    bool refused_ = false;
    bool keepOnFailure_ = false;
};

// The whole of `bytes` as the file `path`, through an AtomicFile. False with a
// one-line reason in `error` ("cannot write: No space left on device", "exists")
// and nothing new left on the disk.
bool writeFileAtomically(const std::string& path, std::string_view bytes, ExistingFile existing,
                         std::string& error);

// The temporary files beside `target` that a process which no longer runs left
// behind (".NAME.tmp-PID-N" whose PID is gone: killed before it could clean up),
// regular files only, in name order.
std::vector<std::string> staleTemporaries(const std::string& target);

// NAME-N.EXT beside `path` (NAME.EXT): the names taken when NAME.EXT is taken.
std::string numberedName(const std::string& path, int n);

// Renames `from` to the first free one of `path`, NAME-1.EXT, NAME-2.EXT, ...
// without ever replacing a file; the name taken goes to `placedAt`. False with the
// system's reason in `error`.
bool renameToFreeName(const std::string& from, const std::string& path, std::string& placedAt,
                      std::string& error);

} // namespace canopy
