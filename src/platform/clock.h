// The presentation's one clock: every "read the clock" goes through readClock().
// In a normal run it is the window library's clock (seconds since glfwInit);
// tests and offline renderers pin it with setManualClock() to drive time exactly.
#pragma once

namespace canopy {

// Seconds, as the window library counts them, or the manual time when one is set.
double readClock();

// Pins the clock to `seconds` until the next call or useWindowClock().
void setManualClock(double seconds);

// Returns to the window library's clock.
void useWindowClock();

} // namespace canopy
