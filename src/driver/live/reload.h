// Editing the data while it runs: with --watch the data folder and the music's
// folder are watched, and each saved file is read again into its resource, once it
// has been quiet for QuietFiles' time (never half-written); F5 reads every data
// file again, watched or not. The reading is done on a thread of its own and put
// in place between two frames, so the picture never stops for it; a failure is
// said once until it changes. The demo time,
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

// Called by drawFrame between frames: asks for what F5 asked for and the watched
// files that have settled to be read (on a thread of its own), and puts in place
// what has been read. True when any resource changed.
bool reloadSavedFiles();

// Files asked for and not yet put in place.
bool reloadsUnderWay();

// Ends the reading thread (what it read but was not put in place is dropped); the
// score's GL context must be current. Before the score is released.
void stopReloads();

// The overlay's line about the last reload at wall-clock time `now` (seconds,
// readUnpausedClock): "reloaded FILE 3 s ago", or "FILE failed 2 s ago, old kept"
// (the line on standard error said why); "" before any.
std::string reloadStatusText(double now);

} // namespace canopy
