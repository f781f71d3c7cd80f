// The live program's state: one instance, and its one reset.
#include "driver/live/live_state.h"

int frameCount = 0;
float lastTitleTime = 0.0f;

namespace canopy {

LiveState live;

void resetLiveState() {
    live = LiveState{};
    frameCount = 0;
    lastTitleTime = 0.0f;
}

} // namespace canopy
