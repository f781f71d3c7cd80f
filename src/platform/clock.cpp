// The clock switch: the window library's clock, or a time set by a test.
#include "platform/clock.h"

#include <GLFW/glfw3.h>

namespace canopy {
namespace {
bool manual = false;
double manualSeconds = 0.0; // seconds on the demo's clock
} // namespace

double readClock() {
    return manual ? manualSeconds : glfwGetTime();
}

void setManualClock(double seconds) {
    manual = true;
    manualSeconds = seconds;
}

void useWindowClock() {
    manual = false;
}

} // namespace canopy
