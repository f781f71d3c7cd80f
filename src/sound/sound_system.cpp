// Which sound layer is in use: the real one, made on first use, or a test's; and
// the analyser's audio/visual offset.
#include "sound/sound_system.h"

#include "sound/sound_sdl.h"

namespace canopy {
namespace {
SoundSystem* installed = nullptr;
double avOffset = 0.0; // seconds
} // namespace

SoundSystem& soundSystem() {
    if (installed)
        return *installed;
    static SdlSoundSystem real;
    return real;
}

void setSoundSystem(SoundSystem* system) {
    installed = system;
}

void setAudioVisualOffset(double seconds) {
    avOffset = seconds;
}

double audioVisualOffset() {
    return avOffset;
}

} // namespace canopy
