// Which sound layer the music module uses: the build's real one, made on first
// use, or one a test installed. Kept apart from the interface so that the
// real layer's header, which needs the interface, is never needed by it.
#pragma once

#include "sound/sound_system.h"

namespace canopy {

// The layer the music module uses: the real one unless a test installed another.
SoundSystem& soundSystem();

// Installs `system` for soundSystem(); null returns to the real one.
void setSoundSystem(SoundSystem* system);

// The build's own layer, made on first use: SoundPlayer in the program
// (sound_player.cpp), Web Audio in the page (web/web_audio_sound.cpp).
SoundSystem& realSoundSystem();

} // namespace canopy
