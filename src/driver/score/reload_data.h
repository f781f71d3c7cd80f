// The score's data files read again while it runs, each into the resource that
// holds it: a picture into its texture (same GL name, target and flags), the
// font's picture and widths, a curve, the model, the music. The effects keep
// their state and their pointers; only the changed resource is new. A file that
// fails to load leaves the resource as it was, after one line naming it.
// The reading is in three steps, so that the file can be read on another thread:
// planScoreFile (main thread) says what the file is, readScoreFile (any thread, no
// GL, no score state) reads it into plain data, applyScoreFile (main thread, the
// score's GL context) puts it in place. reloadScoreFile does all three at once.
#pragma once

#include "assets/mesh.h"
#include "assets/timeline.h"
#include "graphics/texture.h"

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
// music plays on from `demoSeconds`. Main thread, with the score's GL context.
ReloadOutcome reloadScoreFile(const std::string& file, double demoSeconds);

enum class DataKind { Picture, FontWidths, Curve, Model, Music };

// One file on its way in: what it is, then what was read.
struct ScoreFileRead {
    std::string file;
    DataKind kind = DataKind::Picture;
    GLenum target = 0; // a picture's texture target and flags, as it was made
    unsigned flags = 0;
    ReloadOutcome outcome = ReloadOutcome::NotData;
    PictureData picture;
    GLuint built = 0; // a picture already made into a GL texture of its own (makePictureTexture)
    TimeLine curve;
    int widths[256] = {};
    std::vector<MeshGroup> model;
};

// Main thread: whether `file` is one of the loaded score's files, and which.
bool planScoreFile(const std::string& file, ScoreFileRead& read);
// Any thread: reads the planned file; outcome is Reloaded when it holds the data,
// Failed after the loader's line, or Missing. The music is only looked for: it is
// read where it plays.
void readScoreFile(ScoreFileRead& read);
// Main thread: puts what was read into its resource; the final outcome.
ReloadOutcome applyScoreFile(ScoreFileRead& read, double demoSeconds);

} // namespace canopy
