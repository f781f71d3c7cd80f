// The guard for the score's state: canopy::scoreState with its inputs, the
// design's score, shell and music state, the clock and the sound system in use.
// On construction and again on destruction it puts them back as a fresh process
// has them. Header only; for test folders that link the score.
#pragma once

#include "driver/score/score.h"
#include "platform/clock.h"
#include "sound/sound_in_use.h"
#include "sound/sound_system.h"

namespace canopy_test {

class ScoreGuard {
  public:
    ScoreGuard() : sound_(&canopy::soundSystem()) { reset(); }
    ~ScoreGuard() {
        // A score a test loaded into its own context is released in that
        // context, which is still current.
        if (!releasedWithContext_)
            canopy::releaseDemo();
        canopy::setSoundSystem(sound_);
        reset();
    }
    ScoreGuard(const ScoreGuard&) = delete;
    ScoreGuard& operator=(const ScoreGuard&) = delete;

    // The score went with the context it was loaded in (the shell's window):
    // nothing is left to release, and no context to release it in.
    void releasedWithContext() { releasedWithContext_ = true; }

  private:
    static void reset() {
        canopy::useSteadyClock();
        canopy::resetScore();
        canopy::setPictureLead(0.0);
    }

    canopy::SoundSystem* sound_;
    bool releasedWithContext_ = false;
};

} // namespace canopy_test
