// The analyser's audio/visual offset, shared by every layer that reads the
// audible playhead.
#include "sound/sound_system.h"

namespace canopy {
namespace {
double avOffset = 0.0; // seconds
} // namespace

void setAudioVisualOffset(double seconds) {
    avOffset = seconds;
}

double audioVisualOffset() {
    return avOffset;
}

} // namespace canopy
