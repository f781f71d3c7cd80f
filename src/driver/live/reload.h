// Editing the data while it runs: with --watch the data folder and the music's
// folder are watched, and each saved file is read again into its resource at the
// next frame boundary, once it has been quiet for QuietFiles' time (never
// half-written); F5 reads every data file again, watched or not. The demo time,
// the pause, a running loop and every effect's state are kept. While paused, the
// paused moment is drawn again with the new files (still_frame.h).
// Needs the score's GL context; main thread only.
#pragma once

#include <string>

namespace canopy {

// Starts watching the data folder and the music's folder (the working folder is
// the data folder by then). False, after one line, when the system refuses; F5
// still works.
bool watchDataFiles();

// F5: every data file is read again at the next frame boundary.
void requestFullReload();

// Called by drawFrame between frames: reads again what F5 asked for and the
// watched files that have settled. True when any resource changed.
bool reloadSavedFiles();

// The overlay's line about the last reload at wall-clock time `now` (seconds,
// readUnpausedClock): "reloaded FILE 3 s ago", or "FILE failed 2 s ago, old kept"
// (the line on standard error said why); "" before any.
std::string reloadStatusText(double now);

} // namespace canopy
