// The output with no device: a thread that tells the feed the time every few
// milliseconds, so the playhead follows std::chrono::steady_clock and the spectrum
// goes on without sound. It is the last in the chain and the one that takes over
// when a device goes away. open() and close() come from one thread.
#pragma once

#include "sound/sound_output.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace canopy {

class SilentOutput final : public SoundOutput {
  public:
    SilentOutput() = default;
    SilentOutput(const SilentOutput&) = delete;
    SilentOutput& operator=(const SilentOutput&) = delete;
    ~SilentOutput() override { close(); }

    const char* name() const override { return "silent"; }

    // Starts the clock's thread; false only when no thread can be made.
    bool open(int rate, int channels, int latencyMs, OutputFeed& feed,
              std::string& reason) override;
    void close() override;

  private:
    std::thread thread_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stop_ = false; // guarded by wakeLock_
};

} // namespace canopy
