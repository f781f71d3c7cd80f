// Which output the sound goes to: one list of outputs tried in order (pulse, then
// ALSA, then SDL2, then the silent clock), the first that opens is used, and when
// it goes away later the silent clock takes over. The player asks nothing of an
// output but the interface in sound_output.h, so a new output is one more entry.
//
// Main thread only; the outputs call the feed on threads of their own.
#pragma once

#include "sound/sound_output.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace canopy {

// Where the sound goes.
enum class SoundBackend { Pulse, Alsa, Sdl, Silent };

// One entry of the chain: which output, and how to make it.
struct OutputCandidate {
    SoundBackend backend;
    std::function<std::unique_ptr<SoundOutput>()> make;
};

class OutputChain {
  public:
    // The outputs in the order they are tried. The pulse server and ALSA report
    // their latency, so they come first; SDL2 covers what ALSA cannot reach but
    // cannot tell how late its sound is heard; the silent clock needs no device
    // and is always last.
    static std::vector<OutputCandidate> standard();

    // `candidates` end with the Silent one.
    explicit OutputChain(std::vector<OutputCandidate> candidates = standard());
    OutputChain(const OutputChain&) = delete;
    OutputChain& operator=(const OutputChain&) = delete;
    ~OutputChain() { close(); }

    // Set-up: leaves an output out (or back in); the silent clock is never left out.
    void allow(SoundBackend backend, bool allowed);

    // Opens the first output that opens and starts it feeding `feed`; with
    // `devices` false only the silent clock. When every device refuses, one line
    // says so with the last one's reason ("sound is off: no audio device (...)").
    // False when not even the silent clock starts; nothing is open then.
    bool open(int rate, int channels, int latencyMs, bool devices, OutputFeed& feed);

    // When the output in use was lost: one line says so, the output is closed,
    // `handOver` runs (no output feeds then), and the silent clock takes over
    // (without it, nothing feeds any more). True when that happened.
    bool keepAlive(OutputFeed& feed, const std::function<void()>& handOver);

    // The output in use, null when none is open.
    const SoundOutput* output() const { return open_ ? open_->output.get() : nullptr; }
    // Its backend; Silent when none is open.
    SoundBackend backend() const { return open_ ? open_->backend : SoundBackend::Silent; }

    void close(); // no output feeds after it returns

  private:
    struct Entry {
        SoundBackend backend;
        std::function<std::unique_ptr<SoundOutput>()> make;
        bool allowed = true;
        std::unique_ptr<SoundOutput> output; // while open
    };
    bool openEntry(Entry& entry, OutputFeed& feed, std::string& reason);

    std::vector<Entry> entries_;
    Entry* open_ = nullptr;
    int rate_ = 0; // what open was given, for the takeover
    int channels_ = 0;
    int latencyMs_ = 0;
};

} // namespace canopy
