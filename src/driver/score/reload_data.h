// The score's data files read again while it runs, each into the resource that
// holds it: a picture into its texture (same GL name, target and flags), the
// font's picture and widths, a curve, the model, the music. The effects keep
// their state and their pointers; only the changed resource is new. A file that
// fails to load leaves the resource as it was, after one line naming it.
// Needs the GL context the score was loaded in; main thread only.
#pragma once

#include <string>
#include <vector>

namespace canopy {

enum class ReloadOutcome {
    Reloaded, // the resource now holds the file's contents
    Failed,   // the file did not load (one line said why); the old resource stays
    Missing,  // the file is not there (deleted); the old resource stays, nothing said
    NotData,  // not one of the score's files, or no score is loaded
};

// Every file the score reads, as the loaders name them: the pictures, the font's
// two files, the curves, the model, and the music (musicFile()).
std::vector<std::string> scoreDataFiles();

// Reads `file` (named as scoreDataFiles names it) again into its resource. The
// music plays on from `demoSeconds`.
ReloadOutcome reloadScoreFile(const std::string& file, double demoSeconds);

} // namespace canopy
