// StopSignals: a handler that only notes the signal; the loops read it each turn.
#include "platform/stop_signals.h"

#include <csignal>

namespace canopy {
namespace {

// The constructor installs the handler and keeps the previous actions for the destructor to put
// back. In between, the handler stores the signal's number here, where caught() reads it; a later
// signal overwrites an earlier one.
volatile std::sig_atomic_t caughtSignal = 0;

void noteSignal(int signal) {
    caughtSignal = signal;
}

} // namespace

StopSignals::StopSignals(std::initializer_list<int> signals, bool ignorePipe, bool secondEnds) {
    // Cleared before the handlers go in, so a signal arriving during set-up is kept.
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    // The reset applies per signal: after SIGINT, a first SIGTERM is still caught.
    action.sa_flags = secondEnds ? SA_RESETHAND : 0;
    sigemptyset(&action.sa_mask);
    for (int signal : signals) {
        Kept k{signal, {}};
        sigaction(signal, &action, &k.old);
        kept_.push_back(k);
    }
    if (ignorePipe) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        Kept k{SIGPIPE, {}};
        sigaction(SIGPIPE, &ignore, &k.old);
        kept_.push_back(k);
    }
}

StopSignals::~StopSignals() {
    for (const Kept& k : kept_)
        sigaction(k.signal, &k.old, nullptr);
    caughtSignal = 0;
}

int StopSignals::caught() {
    return caughtSignal;
}

} // namespace canopy
