// The file rules every sink keeps: a new file beside its final name, renamed into
// place when complete, and what a killed recording left there cleared first; and the
// release of a movie's pictures. Needs libavutil.
#include "media/frame_sink.h"

#include "media/video_reader.h"
#include "platform/report.h"

#include <cstdio>

extern "C" {
#include <libavutil/frame.h>
}

#include <filesystem>

namespace canopy {

void AvFrameFree::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

std::string folderOf(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

bool createBeside(AtomicFile& file, const std::string& finalPath, std::string& error) {
    std::string reason;
    if (file.create(finalPath, reason))
        return true;
    error = folderOf(finalPath) + ": cannot write there: " + reason;
    return false;
}

void clearStaleFilms(const std::string& finalPath) {
    for (const std::string& stale : staleTemporaries(finalPath)) {
        VideoReading counting; // the packets counted, nothing decoded
        counting.sound = false;
        VideoInfo info;
        std::string unreadable;
        if (readVideo(stale, counting, info, unreadable) && info.frames > 0) {
            std::string placedAt, reason;
            if (renameToFreeName(stale, finalPath, placedAt, reason))
                reportFile(finalPath,
                           "a recording that stopped left its finished film; it is kept as %s",
                           placedAt.c_str());
            else
                reportFile(finalPath, "a recording that stopped left its finished film as %s (%s)",
                           stale.c_str(), reason.c_str());
        } else if (std::remove(stale.c_str()) == 0) {
            reportFile(finalPath, "removed %s, left unfinished by a recording that stopped",
                       stale.c_str());
        }
    }
}

bool moveIntoPlace(AtomicFile& file, const std::string& finalPath, bool overwrite,
                   std::string& error) {
    std::string reason;
    if (file.commit(overwrite ? ExistingFile::Replace : ExistingFile::Refuse, reason))
        return true;
    error = finalPath + ": " +
            (file.refused() ? std::string("appeared while recording; not replaced")
                            : "cannot rename into place: " + reason);
    file.abandon();
    return false;
}

bool placeFilm(AtomicFile& file, const std::string& finalPath, bool overwrite,
               std::string& placedAt, std::string& error) {
    file.keepOnFailure();
    std::string reason;
    const ExistingFile existing = overwrite ? ExistingFile::Replace : ExistingFile::Refuse;
    placedAt = finalPath;
    bool placed = file.commit(existing, reason);
    // Another film (a second recording to the name) or someone's file took it:
    // the next free name, as screenshots take.
    for (int n = 1; !placed && file.refused() && n < 1000; ++n) {
        placedAt = numberedName(finalPath, n);
        placed = file.commit(ExistingFile::Refuse, reason, placedAt);
    }
    if (placed)
        return true;
    const std::string kept = file.release();
    error = finalPath + ": cannot rename into place: " + reason +
            (kept.empty() ? "" : "; the finished film is kept as " + kept);
    return false;
}

} // namespace canopy
