// The folder watch on inotify, and the quiet-time pick-up.
#include "platform/file_watch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

namespace canopy {

namespace {

// What a save can do to a file in a folder. IN_CREATE counts as a write: a file
// made by creat() is then filled and closed.
// IN_MOVE_SELF and IN_DELETE_SELF say the folder itself left its path.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO |
                                     IN_DELETE | IN_MOVED_FROM | IN_ATTRIB | IN_MOVE_SELF |
                                     IN_DELETE_SELF | IN_ONLYDIR;

std::string shownPath(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

FileChange changeOf(std::uint32_t mask) {
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        return FileChange::Gone;
    if (mask & IN_MOVED_TO)
        return FileChange::Replaced;
    if (mask & IN_CLOSE_WRITE)
        return FileChange::Closed;
    if (mask & (IN_MODIFY | IN_CREATE))
        return FileChange::Written;
    return FileChange::Replaced; // IN_ATTRIB: touched, complete as it is
}

} // namespace

FileWatch::FileWatch() {
    // Non-blocking, because changes() reads until nothing is left and would otherwise hang on the
    // last read.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        problem_ = std::strerror(errno);
}

FileWatch::~FileWatch() {
    if (fd_ >= 0)
        close(fd_);
}

bool FileWatch::add(Folder& folder) {
    const int wd = inotify_add_watch(fd_, shownPath(folder.path).c_str(), kWatchMask);
    if (wd < 0) {
        problem_ = shownPath(folder.path) + ": " + std::strerror(errno);
        return false;
    }
    folder.wd = wd;
    return true;
}

bool FileWatch::watch(const std::string& folder) {
    if (fd_ < 0)
        return false;
    Folder f;
    f.path = folder;
    if (!add(f))
        return false;
    folders_.push_back(std::move(f));
    return true;
}

void FileWatch::lose(Folder& folder, double now) {
    // A folder moved keeps its watch on its new path: that one is not ours.
    inotify_rm_watch(fd_, folder.wd);
    folder.wd = -1;
    folder.lostAt = now;
}

void FileWatch::findAgain(Folder& folder, std::vector<FileEvent>& events) {
    std::error_code ec;
    if (!std::filesystem::is_directory(shownPath(folder.path), ec) || !add(folder))
        return;
    folder.lostSaid = false;
    // Whatever was saved while it was away (or copied in before the watch began)
    // is read; a file copied in later gives its own events as well.
    for (const auto& entry : std::filesystem::directory_iterator(shownPath(folder.path), ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        const std::string name = entry.path().filename().string();
        events.push_back(
            {folder.path.empty() ? name : folder.path + "/" + name, FileChange::Replaced});
    }
}

std::vector<FileEvent> FileWatch::changes(double now) {
    std::vector<FileEvent> events;
    if (fd_ < 0)
        return events;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more for now
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            auto folder = std::find_if(folders_.begin(), folders_.end(),
                                       [&](const Folder& f) { return f.wd == e->wd; });
            if (folder == folders_.end())
                continue; // a watch given up, or its last word (IN_IGNORED)
            if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                lose(*folder, now);
                continue;
            }
            if (e->len == 0 || (e->mask & IN_ISDIR))
                continue; // the folder itself, or a folder inside it
            const std::string name(e->name, strnlen(e->name, e->len));
            std::string path = folder->path.empty() ? name : folder->path + "/" + name;
            events.push_back({std::move(path), changeOf(e->mask)});
        }
    }
    for (Folder& f : folders_)
        if (f.wd < 0)
            findAgain(f, events);
    return events;
}

std::vector<std::string> FileWatch::lostFolders(double now) {
    std::vector<std::string> lost;
    for (Folder& f : folders_) {
        if (f.wd < 0 && !f.lostSaid && now - f.lostAt >= kGoneSeconds) {
            f.lostSaid = true;
            lost.push_back(shownPath(f.path));
        }
    }
    return lost;
}

void QuietFiles::note(const FileEvent& event, double now) {
    // A path already waiting keeps its place in the order; only its time and writing state are
    // updated below.
    auto [it, added] = files_.try_emplace(event.path, Pending{now, false, next_});
    if (added)
        ++next_;
    Pending& p = it->second;
    p.last = now;
    if (event.change == FileChange::Written)
        p.writing = true;
    else
        p.writing = false; // closed, replaced whole, or gone: nothing half-written
}

std::vector<std::string> QuietFiles::due(double now) {
    std::vector<std::pair<long, std::string>> ready;
    for (auto it = files_.begin(); it != files_.end();) {
        const double quiet = now - it->second.last;
        // With the default quiet time, a file closed at 10.0 still waits at 10.1 and is due at
        // 10.2. If its last change was a write, it waits until 12.0.
        const bool settled = it->second.writing ? quiet >= kStalledWriterSeconds : quiet >= quiet_;
        if (settled) {
            ready.emplace_back(it->second.order, it->first);
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
    // The map runs in path order, so the files are put back in order of first change: "b" noted
    // before "a" comes out first. Order numbers differ, so paths never decide.
    std::sort(ready.begin(), ready.end());
    std::vector<std::string> paths;
    for (auto& r : ready)
        paths.push_back(std::move(r.second));
    return paths;
}

} // namespace canopy
