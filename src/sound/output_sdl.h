// Output through SDL2's audio subsystem, for what neither the pulse server nor
// ALSA reaches (JACK, sndio, a broken ALSA set-up). SDL2 does not say how late its
// sound is heard: each request is taken as the moment the frames handed before it
// start to sound, and open says so in one line. Only SDL's audio subsystem: GLFW
// keeps the window.
//
// open() and close() come from one thread (the main thread; after an open that
// found no device, SDL's audio is stopped on a thread of its own); the feed is
// called on SDL's audio thread.
#pragma once

#include "sound/sound_output.h"

#include <cstdint>
#include <string>

namespace canopy {

class SdlOutput final : public SoundOutput {
  public:
    SdlOutput() = default;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;
    ~SdlOutput() override { close(); }

    const char* name() const override { return "SDL2"; }

    // Opens SDL's default device, its requests two to the wished latency, and
    // starts it. False with SDL's reason on one line.
    bool open(int rate, int channels, int latencyMs, OutputFeed& feed,
              std::string& reason) override;
    void close() override;

  private:
    static void onRequest(void* self, unsigned char* stream, int bytes);

    OutputFeed* feed_ = nullptr;
    int channels_ = 0;
    std::uint32_t device_ = 0; // SDL's device id, 0 when closed
};

} // namespace canopy
