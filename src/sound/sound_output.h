// Where the sound layer's frames go: one interface that each output (pulse, ALSA,
// SDL2, the silent clock) implements, and the feed an output calls from its own
// thread. The player (sound_player.h) opens one through the chain (output_chain.h).
// Needs nothing but the C++ library.
#pragma once

#include <chrono>
#include <string>

namespace canopy {

// What an output says when it asks for more sound.
struct OutputTiming {
    std::chrono::steady_clock::time_point now; // when it asked
    double queuedFrames = 0.0; // frames handed before this request and not yet heard
    bool playing = false;      // the device is playing (not prebuffering or stalled)
};

// What an output feeds: the player behind it. Called on the output's own thread.
class OutputFeed {
  public:
    // A device asks for `frames` interleaved float frames into `out`.
    virtual void fill(float* out, long frames, const OutputTiming& timing) = 0;
    // An output with no device keeps time instead: the music up to `now` counts as
    // heard, and what the clock has passed is taken from the stream and dropped.
    virtual void tick(std::chrono::steady_clock::time_point now) = 0;

  protected:
    ~OutputFeed() = default;
};

class SoundOutput {
  public:
    virtual ~SoundOutput() = default;

    // The name the listener is told: "pulse", "ALSA", "SDL2" or "silent".
    virtual const char* name() const = 0;

    // Opens the output for interleaved float frames of `rate` Hz and `channels`,
    // asking for `latencyMs` in all, and starts feeding `feed` from a thread of its
    // own. False with a one-line reason; nothing is left open then. The library
    // behind it says nothing on standard error.
    virtual bool open(int rate, int channels, int latencyMs, OutputFeed& feed,
                      std::string& reason) = 0;

    // Stops feeding and closes; no call reaches the feed after it returns.
    virtual void close() = 0;

    // Seconds the output last said were still ahead of the speaker; -1 when it
    // reports nothing (yet).
    virtual double latencySeconds() const { return -1.0; }

    // The device went away or failed for good after open: no more feeding.
    virtual bool lost() const { return false; }
    // Once lost, what the listener is told, one line: "the sound server went away
    // (Connection terminated)".
    virtual std::string lossDescription() const { return {}; }
};

} // namespace canopy
