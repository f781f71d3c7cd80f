// Which sound layer the music module uses: the real one (SoundPlayer), made on
// first use, or one a test installed. Kept apart from the interface so that the
// real layer's header, which needs the interface, is never needed by it.
#pragma once

#include "sound/sound_system.h"

namespace canopy {

// The layer the music module uses: the real one unless a test installed another.
SoundSystem& soundSystem();

// Installs `system` for soundSystem(); null returns to the real one.
void setSoundSystem(SoundSystem* system);

} // namespace canopy
