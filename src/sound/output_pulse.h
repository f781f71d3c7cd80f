// Output through a PulseAudio (or PipeWire-pulse) server. Unlike SDL2 it says,
// each time the server asks for sound, how much of what was written is still
// ahead of the speaker (the reported latency), so the audible playhead can follow
// it.
//
// Never starts a server of its own. open() and close() come from one thread (the
// main thread); the feed is called on libpulse's thread.
#pragma once

#include "sound/pulse_connection.h"
#include "sound/sound_output.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace canopy {

class PulseOutput final : public SoundOutput {
  public:
    PulseOutput() = default;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;
    ~PulseOutput() override { close(); }

    const char* name() const override { return "pulse"; }

    // Connects to the server (PULSE_SERVER, else the usual places) and opens a
    // float stream, asking for `latencyMs` in all. False with a one-line reason
    // when no server answers within two seconds or the stream cannot be made.
    bool open(int rate, int channels, int latencyMs, OutputFeed& feed,
              std::string& reason) override;
    void close() override;
    bool isOpen() const { return connection_.isOpen(); }

    // What the server last said was queued ahead of the speaker.
    double latencySeconds() const override;

    // The server or the stream failed after open (the server went away). The
    // reason is one line, valid once lost() is true.
    bool lost() const override { return lost_.load(std::memory_order_acquire); }
    const std::string& lostReason() const { return lostReason_; }
    std::string lossDescription() const override {
        return "the sound server went away (" + lostReason_ + ")";
    }

  private:
    static void onFailure(void* self, const char* reason); // libpulse's thread
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    void write(size_t bytes);

    PulseConnection connection_;
    bool ready_ = false; // open() has finished; guarded by the main loop's lock
    OutputFeed* feed_ = nullptr;
    int rate_ = 0;                     // Hz
    size_t frameBytes_ = 0;            // bytes per interleaved frame
    double written_ = 0.0;             // frames written so far (libpulse's thread)
    std::atomic<double> queued_{-1.0}; // frames last reported ahead of the speaker, -1 none
    std::atomic<bool> lost_{false};
    std::string lostReason_; // written once, before lost_ turns true
};

} // namespace canopy
