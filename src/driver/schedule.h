// The score: what is loaded at start-up and what is drawn in each frame.
#pragma once

// Loads every resource, starts the effects that run from the first frame, and
// last starts the music.
void loadDemo();

// Deletes every resource loadDemo made, in the reverse order (the music, started
// last, is the shell's to stop first), so the score can be loaded, run and
// released again in one process. Needs the GL context loadDemo ran in; safe to
// call twice or without a load.
void releaseDemo();

// Draws one frame at demo time t (seconds) with frame step dt (seconds); may
// set the shell's `running` to false.
void runSchedule(float t, float dt);

// Reads `spectrum` and starts the accents; called by runSchedule once per frame
// of the main sequence, before anything is drawn. A null spectrum reads as all
// zero: no accent fires and the grain is transparent.
void spectrumTriggers();

// Schedule state.
extern const float* spectrum; // 512 magnitudes of the current frame, or null
extern bool creditsStarted;   // set on the first frame past 168 s

// The effect objects the score drives, static for the whole run.
class creditPart;
class treeFragment;
class ambientFragment;
class noise0Fragment;
class circlesFragment;
class gradientFragment;
class blendFragment;
extern creditPart scoreCredits;
extern treeFragment scoreTree;
extern ambientFragment scoreAmbient;
extern noise0Fragment scoreNoise;
extern circlesFragment scoreCircles[2];
extern gradientFragment scoreGradients[2];
extern blendFragment scoreFlash;

// Hooks for tests, the benchmark and offline renderers. By default the spectrum
// comes from musicSpectrum and loadDemo starts the music with startMusic.
extern const float* (*spectrumSource)();
extern bool (*musicStarter)(const char* fileName);

// Puts the schedule state and every effect object back as they were before
// loadDemo (resources and hooks are left alone), so a test can start over.
void resetSchedule();

// Starts the score over, as loadDemo leaves it: resetSchedule, the grain's walk
// and the generator back where loadDemo had them, and the effects that run from
// the first frame started again on the clock as it reads now. Resources and the
// music are left alone. A seek's first half; the shell sets the demo time.
void restartScore();
