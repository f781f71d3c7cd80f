// The real sound layer, made on first use, unless a test installed another.
// Needs the real layer (sound_player.h) and the interface it implements.
#include "sound/sound_in_use.h"

#include "sound/sound_player.h"

namespace canopy {
namespace {
SoundSystem* installed = nullptr;
} // namespace

SoundSystem& soundSystem() {
    if (installed)
        return *installed;
    static SoundPlayer real;
    return real;
}

void setSoundSystem(SoundSystem* system) {
    installed = system;
}

} // namespace canopy
