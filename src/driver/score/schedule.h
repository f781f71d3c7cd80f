// The schedule: what is drawn in each frame, and the spectrum accents. Loading
// and starting the score are score.h's.
#pragma once

// Draws one frame at demo time t (seconds) with frame step dt (seconds); may
// set the shell's `running` to false. The score must have been started
// (score.h: startScore).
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
