// The real sound layer, made on first use, unless a test installed another; the
// program and the page each define their real one (realSoundSystem).
#include "sound/sound_in_use.h"

namespace canopy {
namespace {
SoundSystem* installed = nullptr;
} // namespace

SoundSystem& soundSystem() {
    return installed ? *installed : realSoundSystem();
}

void setSoundSystem(SoundSystem* system) {
    installed = system;
}

} // namespace canopy
