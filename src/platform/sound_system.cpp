// Which sound layer is in use: the real SDL one, made on first use, or a test's.
#include "platform/sound_system.h"

#include "platform/sound_sdl.h"

namespace canopy {
namespace {
SoundSystem* installed = nullptr;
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

} // namespace canopy
