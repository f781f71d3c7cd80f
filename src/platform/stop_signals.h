// Signals that ask the program to stop, caught for as long as a StopSignals lives, so
// the loop running then can finish the way it always does (a film completed, a live
// run closed like Escape). Needs POSIX signals.
#pragma once

#include <initializer_list>
#include <vector>

#include <signal.h>

namespace canopy {

class StopSignals {
  public:
    // Catches `signals`; with `ignorePipe`, a closed pipe (SIGPIPE) is ignored too.
    // With `secondEnds`, a second signal after the first takes its default action,
    // for when the finishing itself is what hangs.
    StopSignals(std::initializer_list<int> signals, bool ignorePipe, bool secondEnds = false);
    ~StopSignals(); // the handlers in place before come back; nothing is caught any more
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal caught while the newest StopSignals lives, or 0.
    static int caught();

  private:
    struct Kept {
        int signal;
        struct sigaction old;
    };
    std::vector<Kept> kept_;
};

} // namespace canopy
