// The watch, the quiet-time pick-up and the reading again, with the last outcome
// kept for the overlay.
#include "driver/live/reload.h"

#include "driver/live/live_state.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/reload_data.h"
#include "facts/data_files.h"
#include "platform/clock.h"
#include "platform/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace canopy {

namespace {

canopy::ReloadState& state = canopy::live.reload;

// One file read again; the outcome noted for the overlay. A file not there is
// said only when asked for by F5: a deleted file under --watch simply waits.
bool reloadOne(const std::string& file, bool sayMissing) {
    const ReloadOutcome outcome = reloadScoreFile(file, canopy::demoTime());
    switch (outcome) {
    case ReloadOutcome::Reloaded:
    case ReloadOutcome::Failed:
        state.lastFile = file;
        state.lastFailed = outcome == ReloadOutcome::Failed;
        state.lastWallTime = readUnpausedClock();
        // A font that failed at start-up may be usable now, and one usable no more.
        if (file == files::kFontImage || file == files::kFontMetrics)
            canopy::live.overlay.fontChecked = false;
        return outcome == ReloadOutcome::Reloaded;
    case ReloadOutcome::Missing:
        if (sayMissing)
            reportFile(file, "is missing; the one loaded before stays in use");
        return false;
    case ReloadOutcome::NotData:
        return false;
    }
    return false;
}

} // namespace

bool watchDataFiles() {
    auto watch = std::make_unique<FileWatch>();
    std::string folder = std::filesystem::path(musicFile()).parent_path().string();
    bool ok = watch->ok() && watch->watch(files::kDataFolder) &&
              (folder == files::kDataFolder || watch->watch(folder));
    if (!ok) {
        report("cannot watch the data files (%s); F5 still reads them again",
               watch->problem().c_str());
        return false;
    }
    state.watch = std::move(watch);
    return true;
}

void requestFullReload() {
    state.fullRequested = true;
}

bool reloadSavedFiles() {
    bool changed = false;
    if (state.fullRequested) {
        state.fullRequested = false;
        for (const std::string& file : scoreDataFiles())
            changed |= reloadOne(file, true);
    }
    if (!state.watch)
        return changed;
    const double now = readUnpausedClock();
    for (const FileEvent& e : state.watch->changes(now))
        state.quiet.note(e, now);
    // A folder replaced comes back within moments; one away this long may not.
    for (const std::string& folder : state.watch->lostFolders(now))
        reportFile(folder, "the folder is gone; its files are watched again once it is back");
    for (const std::string& file : state.quiet.due(now))
        changed |= reloadOne(file, false);
    return changed;
}

std::string reloadStatusText(double now) {
    if (state.lastFile.empty())
        return "";
    const long age = std::lround(std::max(0.0, now - state.lastWallTime));
    char s[512];
    if (state.lastFailed)
        std::snprintf(s, sizeof s, "%s failed %ld s ago, old kept", state.lastFile.c_str(), age);
    else
        std::snprintf(s, sizeof s, "reloaded %s %ld s ago", state.lastFile.c_str(), age);
    return s;
}

} // namespace canopy
