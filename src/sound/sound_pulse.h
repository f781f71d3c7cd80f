// Playback through a PulseAudio (or PipeWire-pulse) server with libpulse's
// threaded main loop. Unlike SDL2 it says, each time the server asks for sound,
// how much of what was written is still ahead of the speaker (the reported
// latency), so the sound layer's audible playhead can follow it.
//
// Never starts a server of its own. open() and close() come from one thread (the
// main thread); the fill callback runs on libpulse's thread.
#pragma once

#include "sound/pulse_connection.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace canopy {

// What the server says when it asks for more sound.
struct PulseTiming {
    std::chrono::steady_clock::time_point now; // when it asked
    double queuedFrames = 0.0; // frames written before this request and not yet heard
    bool playing = false;      // the server is playing the stream (not prebuffering or stalled)
};

class PulseOutput {
  public:
    // Fills `frames` interleaved float frames of `out`; runs on libpulse's thread.
    using Fill = void (*)(void* user, float* out, long frames, const PulseTiming& timing);

    PulseOutput() = default;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;
    ~PulseOutput() { close(); }

    // Connects to the server (PULSE_SERVER, else the usual places) and opens a
    // float stream of `rate` Hz and `channels`, asking for `latencyMs` in all.
    // False with a one-line reason when no server answers within two seconds or
    // the stream cannot be made; nothing is left open then.
    bool open(int rate, int channels, int latencyMs, Fill fill, void* user, std::string& reason);

    // Ends the stream and the connection; no fill runs after it returns.
    void close();

    bool isOpen() const { return connection_.isOpen(); }

    // The server or the stream failed after open (the server went away): no more
    // fills come. The reason is one line, valid once lost() is true.
    bool lost() const { return lost_.load(std::memory_order_acquire); }
    const std::string& lostReason() const { return lostReason_; }

  private:
    static void onFailure(void* self, const char* reason); // libpulse's thread
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    void write(size_t bytes);

    PulseConnection connection_;
    bool ready_ = false; // open() has finished; guarded by the main loop's lock
    Fill fill_ = nullptr;
    void* user_ = nullptr;
    int rate_ = 0;          // Hz
    size_t frameBytes_ = 0; // bytes per interleaved frame
    double written_ = 0.0;  // frames written so far (libpulse's thread)
    std::atomic<bool> lost_{false};
    std::string lostReason_; // written once, before lost_ turns true
};

} // namespace canopy
