// One guard for the driver's state: the score's (canopy::scoreState with its
// seams, the design's score, shell and music state), the live program's
// (canopy::live with the shell's seams) and the sound system in use. On
// construction and again on destruction it puts both back as a fresh process has
// them, so each test starts as a fresh process would and leaves nothing behind.
// Header only; for test folders that link the driver.
#pragma once

#include "driver/live/live_state.h"
#include "driver/live/shell.h"
#include "driver/score/score.h"
#include "platform/clock.h"
#include "sound/sound_in_use.h"
#include "sound/sound_system.h"

namespace canopy_test {

class StateGuard {
  public:
    StateGuard() : sound_(&canopy::soundSystem()) { resetAll(); }
    ~StateGuard() {
        // The shell releases the score with its window; a score a test loaded into
        // its own context is released in that context, which is still current.
        if (canopy::demoWindow())
            shutdownDemo();
        else
            canopy::releaseDemo();
        canopy::setSoundSystem(sound_);
        resetAll();
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

  private:
    static void resetAll() {
        canopy::useSteadyClock();
        canopy::resetScore();
        canopy::resetLiveState();
        canopy::setPictureLead(0.0);
    }

    canopy::SoundSystem* sound_;
};

} // namespace canopy_test
