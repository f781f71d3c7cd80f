// The file rules every recording keeps: a new file beside its final name, renamed
// into place when complete, a film never lost to a name taken meanwhile.
#include "media/output_files.h"

#include <filesystem>

namespace canopy {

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
