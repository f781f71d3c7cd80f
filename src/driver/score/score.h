// The score's one way to start: loading its resources, putting it at a demo
// time exactly as --start would, and releasing it. Start-up, seeks, loops, the
// recording, the benchmarks and the tests all start the score here.
// Needs a current GL context.
#pragma once

#include "driver/score/score_state.h"

#include <cstdint>

// Loads every resource, starts the effects that run from the first frame, warms
// the renderer, and last starts the music (through the inputs startScore installed).
void loadDemo();

namespace canopy {

// Deletes every resource loadDemo made, in the reverse order (the music, started
// last, is the caller's to stop first), so the score can be loaded, run and
// released again in one process. Needs the GL context loadDemo ran in; safe to
// call twice or without a load.
void releaseDemo();

// Puts the score at demo time `start.time` with `start.seed`, exactly as a fresh
// process with --start and --seed would be: the inputs and the guard installed,
// the fixed view and the black clear colour set, every effect fresh, the grain's
// walk from its beginning, the generator where loadDemo leaves it for the first
// effects, the opening effects started on the clock as it reads now, the music
// from that sample, and demoStartTime anchored so the next frame reads
// `start.time`. The clock source is installed afresh (no pause held). The first
// call (or one with another seed) loads the resources, and with them the music;
// later ones keep both and restart the music. scoreState.start keeps `start`.
void startScore(const ScoreStart& start);

// The same start at another demo time (a seek, a loop's next pass): the seed,
// the guard and the inputs as they were, the resources kept, the clock left as it
// is (a pause holds), `running` untouched. Below 0 means 0.
void restartScore(double time);

// Demo time 0 (or the start time) is when the music's first sample is heard, not
// when it was handed to the sound layer: until then each call holds the demo time
// at its start, and the first call that finds the music heard anchors it there,
// so the clock's marks (the fade, the credits, the end) meet their music as the
// accents do. The shell calls it before each frame reads its time. Nothing once
// anchored, when no music plays, when the sound layer cannot tell, or after
// kLongestSoundWait without sound (music that ends before the start time).
void followHeardMusic();

// Demo time `time` is now, and waits for the music restarted there to be heard,
// as after a start; for the music played again at real speed.
void awaitHeardMusic(double time);
inline constexpr double kLongestSoundWait = 1.0; // seconds on the clock

// The seed of a run that names none: the clock (seconds since the program
// started) times 10000, as start-up seeds the generator. Live runs and
// recordings alike; both print the seed they used.
std::uint32_t clockSeed();

// The fixed orthographic view -4..4 x -3..3 with the model-view identity, as
// start-up leaves it; every start sets it again, since the credits leave their
// own behind.
void setFixedView();

// Everything of the score back as before the first start of a process: the
// design's score, shell and music state, scoreState with the inputs. Resources
// must have been released (releaseDemo). Tests call it between runs.
void resetScore();

} // namespace canopy
