// The analyser's audio/visual offset and the picture's lead, shared by every
// layer that reads the audible playhead.
#include "sound/sound_system.h"

namespace canopy {
namespace {
double avOffset = 0.0;    // seconds
double leadSeconds = 0.0; // seconds
} // namespace

void setAudioVisualOffset(double seconds) {
    avOffset = seconds;
}

double audioVisualOffset() {
    return avOffset;
}

} // namespace canopy

namespace canopy {

void setPictureLead(double seconds) {
    leadSeconds = seconds;
}

double pictureLead() {
    return leadSeconds;
}

} // namespace canopy
