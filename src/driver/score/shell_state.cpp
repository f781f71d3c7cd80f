// The shell's state: static, one instance, with the design's initial values.
#include "driver/score/shell_state.h"

bool running = true;
float demoStartTime = 0.0f;
float lastFrameTime = 0.0f;
int frameCount = 0;
float lastTitleTime = 0.0f;
