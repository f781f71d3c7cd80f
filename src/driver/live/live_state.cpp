// The live program's state: one instance, and its one reset.
#include "driver/live/live_state.h"

namespace canopy {

LiveState live;

void resetLiveState() {
    live = LiveState{};
}

} // namespace canopy
