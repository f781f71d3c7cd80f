// One guard for every seam a driver test may change: the shell's hooks
// (escapePressed, scheduleFrame, loadScore), the score's hooks (spectrumSource,
// musicStarter), the sound system and the clock. On construction and again on
// destruction it resets the score, the music module, the shell's state and the
// live controls (keys, pause and loop, overlay, screenshots), so each test
// starts as a fresh process would and leaves nothing behind.
// Header only; for test folders that link the driver.
#pragma once

#include "driver/keys.h"
#include "driver/music.h"
#include "driver/overlay.h"
#include "driver/schedule.h"
#include "driver/screenshot.h"
#include "driver/shell.h"
#include "driver/transport.h"
#include "platform/clock.h"
#include "sound/sound_in_use.h"
#include "sound/sound_system.h"

namespace canopy_test {

class StateGuard {
  public:
    StateGuard()
        : escape_(escapePressed), frame_(scheduleFrame), load_(loadScore),
          spectrum_(spectrumSource), music_(musicStarter), sound_(&canopy::soundSystem()) {
        resetAll();
    }
    ~StateGuard() {
        // The shell releases the score with its window; a score a test loaded into
        // its own context is released in that context, which is still current.
        if (demoWindow)
            shutdownDemo();
        else
            releaseDemo();
        escapePressed = escape_;
        scheduleFrame = frame_;
        loadScore = load_;
        spectrumSource = spectrum_;
        musicStarter = music_;
        canopy::setSoundSystem(sound_);
        resetAll();
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

  private:
    static void resetAll() {
        canopy::useWindowClock();
        resetSchedule();
        resetMusicState();
        resetKeys();
        resetTransport();
        resetOverlay();
        resetScreenshots();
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
