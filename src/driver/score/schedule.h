// The schedule: what is drawn in each frame, and the spectrum accents; the
// layers a frame draws, as a list. Loading and starting the score are score.h's.
#pragma once

#include <vector>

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

namespace canopy {

// The layers of the picture, back to front, by the names the README gives them.
enum class ScoreLayer {
    BeamsAndSprites, // scoreAmbient
    Disc1,           // scoreCircles[0]
    Disc2,           // scoreCircles[1]
    Shadow1,         // scoreGradients[0]
    Shadow2,         // scoreGradients[1]
    Trees,           // scoreTree
    Grain,           // scoreNoise
    Flash,           // scoreFlash
    FadeToWhite,     // the veil over the last seconds of the main sequence
    Credits,         // scoreCredits
};

struct DrawnLayer {
    ScoreLayer layer;
    bool gliding = false; // the beams and sprites on their way to new places (an accent's morph)
};

// The layers runSchedule draws at demo time t, back to front, read from the
// effects' state as the frame at t left it (an effect that ended in the frame
// drew nothing in it). The same order and conditions as runSchedule's own
// draws, which a test holds to them.
std::vector<DrawnLayer> drawnLayers(float t);

} // namespace canopy
