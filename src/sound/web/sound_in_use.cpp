// The browser build's sound layer: Web Audio, unless a test installed another.
// Needs web_audio_sound.h.
#include "sound/sound_in_use.h"

#include "sound/web/web_audio_sound.h"

namespace canopy {
namespace {
SoundSystem* installed = nullptr;
} // namespace

SoundSystem& soundSystem() {
    if (installed)
        return *installed;
    static WebAudioSound real;
    return real;
}

void setSoundSystem(SoundSystem* system) {
    installed = system;
}

} // namespace canopy
