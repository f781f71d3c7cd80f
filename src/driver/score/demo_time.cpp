// The shell's clock values, static, with the design's initial values, and the
// demo time worked out from them.
#include "driver/score/demo_time.h"

#include "platform/clock.h"

bool running = true;
float demoStartTime = 0.0f;
float lastFrameTime = 0.0f;

float canopy::demoTime() {
    return static_cast<float>(canopy::readClock()) - demoStartTime;
}
