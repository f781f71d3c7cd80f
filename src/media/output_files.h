// The file rules of every recording: a temporary name beside the target, renamed
// into place when complete, and a finished film kept whatever happens to its
// name meanwhile. Needs the platform's whole-file writer.
#pragma once

#include "platform/atomic_file.h"

#include <string>

namespace canopy {

// The folder a file goes to; "." for a bare name.
std::string folderOf(const std::string& path);

// A new empty file beside `finalPath` that takes its name on commit. False with
// the problem in `error`.
bool createBeside(AtomicFile& file, const std::string& finalPath, std::string& error);

// Moves the finished file to its final name; without `overwrite` it never replaces
// a file that appeared there in the meantime. The file is gone on failure.
bool moveIntoPlace(AtomicFile& file, const std::string& finalPath, bool overwrite,
                   std::string& error);

// Moves a finished film to its final name, and never loses it: without
// `overwrite`, a name taken in the meantime gives the next free one (NAME-1.mp4,
// NAME-2.mp4, ...), put in `placedAt`; a rename that fails leaves the film under
// its hidden temporary name, which the problem in `error` names.
bool placeFilm(AtomicFile& file, const std::string& finalPath, bool overwrite,
               std::string& placedAt, std::string& error);

} // namespace canopy
