// One guard for the live program's state and the score's below it: the score's
// (score_guard.h) and the live program's (canopy::live with the shell's seams).
// On construction and again on destruction it puts both back as a fresh process
// has them, so each test starts as a fresh process would and leaves nothing
// behind. Header only; for test folders that link the live front end.
#pragma once

#include "driver/live/live_state.h"
#include "driver/live/shell.h"
#include "support/score_guard.h"

namespace canopy_test {

class StateGuard {
  public:
    StateGuard() { canopy::resetLiveState(); }
    ~StateGuard() {
        // The shell releases the score with its window; the score's guard then
        // releases one a test loaded into a context of its own.
        if (canopy::demoWindow()) {
            shutdownDemo();
            score_.releasedWithContext();
        }
        canopy::resetLiveState();
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

  private:
    ScoreGuard score_; // constructed first, destroyed last
};

} // namespace canopy_test
