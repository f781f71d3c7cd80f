// The music module: streams the soundtrack through the sound layer with its
// spectrum analyser on, hands the spectrum to the score, and closes it at exit.
#pragma once

#include "driver/score/score_state.h"

#include <string>

// Starts the stream from its beginning (or from the offset below). True when the
// music plays with the analyser on.
bool startMusic(const char* fileName);

namespace canopy {

// Demo time at which the next startMusic begins the stream (--start); 0 by default.
void setMusicStartOffset(double seconds);

// The file loadDemo hands to startMusic: the soundtrack (files::kMusic) unless
// --music chose another. The one place that name is kept; an offline renderer
// reads it here too.
void setMusicFile(const std::string& fileName);
const char* musicFile();

// Plays the music again from `seconds` (a seek): the stream reopened and
// positioned as startMusic does for --start, still paused if it was. Nothing
// when the sound system never started; silent when the file cannot be opened.
void restartMusic(double seconds);

// The music file read again, played on from `seconds` (a save of the file while
// it runs), still paused if it was. The new file is opened before the old stream
// closes: one that will not play keeps the old music playing, after one line
// naming it, and false. Without a sound system there is nothing to reload: true.
bool reloadMusic(double seconds);

// Holds the music at the sample being heard, or lets it go on from there.
// Nothing when no music plays.
void pauseMusic(bool paused);

// Seconds of the music heard since it (re)started: 0 until its first sample
// leaves the output. -1 when no music plays or the sound layer cannot tell.
double musicHeardSeconds();
// Silences the music for the listener, or lets it be heard again; the spectrum
// goes on reading it, so the accents go on.
void muteMusic(bool muted);

// Plays the music at `speed` times real time from demo time `seconds`. Away from
// 1 the sound is held silent (a faster or slower stream would need a time
// stretcher in the output, whose own delay would move the accents off the
// picture), and the spectrum comes from the decoded file at the demo time, as a
// recording's does; back at 1 the stream plays again from `seconds`.
void setMusicSpeed(double speed, double seconds);

// True while the music is held: paused, or silent away from real speed.
bool musicHeld();

// Where the music is heard, in a few words for the overlay: "pulse, latency
// 42 ms", "SDL2, latency not reported" or "silent" (also before it starts).
std::string musicOutput();

// How the trigger bands are read from now on: the design's levels, or adaptive
// levels with a sensitivity (clamped to kMinSensitivity..kMaxSensitivity) worked
// out from the whole music when it starts. Before the score starts.
void setMusicLevels(LevelsMode mode, double sensitivity = 1.0);

// Returns the module's own state to before the first startMusic; part of
// resetScore (score.h), which also clears the choices in scoreState.music.
void resetMusicState();

} // namespace canopy

// The bands of the spectrum source in use (spectrum_source.h): 512 magnitudes,
// band k centred on k * 44100 / 1024 Hz, or null for silence. The music as heard
// gives null when the sound system is not ready.
const float* musicSpectrum();

// Stops and releases everything; nothing when the sound system never initialised.
void stopMusic();
