// The file rules every sink keeps: a new file beside its final name, renamed into
// place when complete; and the release of a movie's pictures. Needs libavutil.
#include "media/frame_sink.h"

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
    const std::filesystem::path path(finalPath);
    for (int n = 1; !placed && file.refused() && n < 1000; ++n) {
        placedAt = (path.parent_path() /
                    (path.stem().string() + "-" + std::to_string(n) + path.extension().string()))
                       .string();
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
