// OutputChain: the four outputs in order, the line when none has a device, and
// the silent clock's takeover from a lost one. Needs the outputs and the reporter.
#include "sound/output_chain.h"

#include "platform/report.h"
#include "sound/output_alsa.h"
#include "sound/output_pulse.h"
#include "sound/output_sdl.h"
#include "sound/output_silent.h"

namespace canopy {

std::vector<OutputCandidate> OutputChain::standard() {
    return {
        {SoundBackend::Pulse, [] { return std::make_unique<PulseOutput>(); }},
        {SoundBackend::Alsa, [] { return std::make_unique<AlsaOutput>(); }},
        {SoundBackend::Sdl, [] { return std::make_unique<SdlOutput>(); }},
        {SoundBackend::Silent, [] { return std::make_unique<SilentOutput>(); }},
    };
}

OutputChain::OutputChain(std::vector<OutputCandidate> candidates) {
    for (OutputCandidate& candidate : candidates)
        entries_.push_back({candidate.backend, std::move(candidate.make), true, nullptr});
}

void OutputChain::allow(SoundBackend backend, bool allowed) {
    for (Entry& entry : entries_)
        if (entry.backend == backend && backend != SoundBackend::Silent)
            entry.allowed = allowed;
}

bool OutputChain::openEntry(Entry& entry, OutputFeed& feed, std::string& reason) {
    entry.output = entry.make();
    if (!entry.output->open(rate_, channels_, latencyMs_, feed, reason)) {
        entry.output.reset();
        return false;
    }
    open_ = &entry;
    return true;
}

bool OutputChain::open(int rate, int channels, int latencyMs, bool devices, OutputFeed& feed) {
    close();
    rate_ = rate;
    channels_ = channels;
    latencyMs_ = latencyMs;
    bool refused = false; // a device was tried and would not open
    std::string reason;   // the last one's words
    for (Entry& entry : entries_) {
        if (entry.backend != SoundBackend::Silent) {
            if (!devices || !entry.allowed)
                continue;
            if (openEntry(entry, feed, reason))
                return true;
            refused = true;
            continue;
        }
        if (refused)
            report("sound is off: no audio device (%s)", reason.c_str());
        return openEntry(entry, feed, reason);
    }
    return false;
}

bool OutputChain::keepAlive(OutputFeed& feed, const std::function<void()>& handOver) {
    if (!open_ || !open_->output->lost())
        return false;
    report("sound is off: %s", open_->output->lossDescription().c_str());
    close();
    handOver();
    for (Entry& entry : entries_) {
        if (entry.backend == SoundBackend::Silent) {
            // No thread: nothing feeds, and the playhead holds where the sound stopped.
            std::string reason;
            openEntry(entry, feed, reason);
            break;
        }
    }
    return true;
}

void OutputChain::close() {
    if (!open_)
        return;
    open_->output->close();
    open_->output.reset();
    open_ = nullptr;
}

} // namespace canopy
