// Watching files for saves, Linux only (inotify). FileWatch watches whole folders,
// since editors save in three ways that a watch on the file itself would lose
// after the first: in place (truncate, then write), a temporary file renamed over
// the old one, or delete and create. QuietFiles turns the stream of changes into
// one pick-up per file once it has been quiet for a while, so nothing is read
// half-written. A watched folder that is replaced, moved away and back, or
// deleted and made again (a sync tool, a checkout of another branch) is followed:
// the folder under the same path is watched again and each of its files is given
// as replaced. Plain data and system calls: no GL, no threads; main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace canopy {

enum class FileChange {
    Written,  // bytes written into the file; more may follow
    Closed,   // a writer closed it: the bytes written so far are complete
    Replaced, // another file was renamed over it, or it was created
    Gone,     // deleted or renamed away
};

struct FileEvent {
    std::string path; // folder + "/" + name, or the name alone for the working folder ("")
    FileChange change;
};

class FileWatch {
  public:
    // Opens the kernel's watch (non-blocking). On failure problem() says why and
    // every call below does nothing.
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& problem() const { return problem_; }

    // A folder gone this long (seconds) without one under its path again is
    // given once by lostFolders; it is still looked for afterwards.
    static constexpr double kGoneSeconds = 2.0;

    // Watches the files directly inside `folder` ("" is the working folder).
    // False with problem() set when the folder cannot be watched.
    bool watch(const std::string& folder);

    // The changes since the last call, in the order they happened; never blocks.
    // `now` (seconds on any steady clock) times a folder that went away. A folder
    // found again under its path gives every file in it as Replaced: what was
    // saved meanwhile is read.
    std::vector<FileEvent> changes(double now = 0.0);

    // The folders gone for kGoneSeconds by `now` and not back, each once until
    // it comes back and goes again.
    std::vector<std::string> lostFolders(double now);

  private:
    struct Folder {
        std::string path; // as given
        int wd = -1;      // -1 while no folder is under the path
        double lostAt = 0.0;
        bool lostSaid = false;
    };
    bool add(Folder& folder);
    void lose(Folder& folder, double now);
    void findAgain(Folder& folder, std::vector<FileEvent>& events);

    int fd_ = -1;
    std::vector<Folder> folders_;
    std::string problem_;
};

// One pick-up per file after `quietSeconds` without a change. A file still being
// written (written since its writer last closed it) waits for the close, up to
// kStalledWriterSeconds of silence, in case the writer keeps it open for good.
class QuietFiles {
  public:
    static constexpr double kDefaultQuietSeconds = 0.15;
    static constexpr double kStalledWriterSeconds = 2.0;

    QuietFiles() = default;
    explicit QuietFiles(double quietSeconds) : quiet_(quietSeconds) {}

    // Notes a change at `now` (seconds on any steady clock).
    void note(const FileEvent& event, double now);

    // The files quiet since `now` - quietSeconds, each once, oldest change first;
    // they are forgotten until their next change.
    std::vector<std::string> due(double now);

    bool pending() const { return !files_.empty(); }

  private:
    struct Pending {
        double last;  // seconds, the latest change
        bool writing; // written since the last close
        long order;   // first change's arrival, for a stable order
    };
    double quiet_ = kDefaultQuietSeconds; // seconds
    long next_ = 0;
    std::map<std::string, Pending> files_;
};

} // namespace canopy
