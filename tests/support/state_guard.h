// One guard for every seam a driver test may change: the shell's hooks
// (escapePressed, scheduleFrame, loadScore), the score's hooks (spectrumSource,
// musicStarter), the sound system and the clock. On construction and again on
// destruction it resets the score, the music module and the shell's state, so
// each test starts as a fresh process would and leaves nothing behind.
// Header only; for test folders that link the driver.
#pragma once

#include "driver/music.h"
#include "driver/schedule.h"
#include "driver/shell.h"
#include "platform/clock.h"
#include "platform/sound_system.h"

namespace canopy_test {

class StateGuard {
  public:
    StateGuard()
        : escape_(escapePressed), frame_(scheduleFrame), load_(loadScore),
          spectrum_(spectrumSource), music_(musicStarter), sound_(&canopy::soundSystem()) {
        resetAll();
    }
    ~StateGuard() {
        if (demoWindow)
            shutdownDemo();
        escapePressed = escape_;
        scheduleFrame = frame_;
        loadScore = load_;
        spectrumSource = spectrum_;
        musicStarter = music_;
        canopy::setSoundSystem(sound_);
        canopy::useWindowClock();
        resetAll();
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

  private:
    static void resetAll() {
        resetSchedule();
        resetMusicState();
        running = true;
        demoStartTime = 0;
        lastFrameTime = 0;
        frameCount = 0;
        lastTitleTime = 0;
    }

    bool (*escape_)();
    void (*frame_)(float, float);
    void (*load_)();
    const float* (*spectrum_)();
    bool (*music_)(const char*);
    canopy::SoundSystem* sound_;
};

} // namespace canopy_test
