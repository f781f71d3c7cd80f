// The real sound layer: MP3 streams decoded by libmpg123 on a thread of their own,
// played through SDL2's audio subsystem, with the live analyser on the main thread.
// Without an audio device it plays to a silent output whose playhead follows
// std::chrono::steady_clock, so timing and the spectrum go on.
//
// The audible playhead is the frames handed to the device minus what is still
// buffered there. SDL2 does not report its buffering, so each request of the
// device is taken as the moment the frames handed before it start to sound; in
// between, the playhead advances at real-time pace, never past what was handed.
#pragma once

#include "platform/sound_system.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace canopy {

struct SoundUnit {
    bool active = false;
};

class SdlSoundSystem final : public SoundSystem {
  public:
    SdlSoundSystem() = default;
    SdlSoundSystem(const SdlSoundSystem&) = delete;
    SdlSoundSystem& operator=(const SdlSoundSystem&) = delete;
    ~SdlSoundSystem() override { close(); }

    bool setBufferSize(int milliseconds) override;
    bool setOutput(int output) override;
    bool setDriver(int driver) override;
    bool setMixer(int mixer) override;
    bool init(int mixRate, int maxChannels, unsigned flags) override;
    int lastError() override { return error_; }
    SoundStream* openStream(const char* fileName, unsigned mode, int offset, int length) override;
    bool seekStream(SoundStream* stream, double seconds) override;
    int playStream(int channel, SoundStream* stream, SoundUnit* unit, bool startPaused) override;
    bool setPaused(int channel, bool paused) override;
    SoundUnit* fftUnit() override { return &unit_; }
    bool setUnitActive(SoundUnit* unit, bool active) override;
    const float* spectrum() override;
    void freeUnit(SoundUnit* unit) override;
    void closeStream(SoundStream* stream) override;
    void close() override;

    // Seconds of music heard so far on the channel (from the music's start, a seek
    // included), or -1 when nothing plays on it. Never goes backwards.
    double playheadSeconds(int channel = 0);

    bool silent() const { return silent_; } // the steady-clock output is in use

  private:
    using Clock = std::chrono::steady_clock;

    bool fail(int code) {
        error_ = code;
        return false;
    }
    bool openDevice(std::string& reason);
    void startSilentOutput();
    static void deviceCallback(void* self, unsigned char* stream, int bytes);
    void mix(float* out, long frames, Clock::time_point now);
    void silentTick(Clock::time_point now);
    double audibleFrames(Clock::time_point now); // needs mixLock_

    // Set-up (main thread).
    int error_ = kSoundOk;
    bool initialised_ = false;
    int bufferMilliseconds_ = 200;
    int output_ = kSoundOutputSystem;
    bool silent_ = false;
    int deviceRate_ = 0; // Hz
    int deviceChannels_ = 2;
    int bufferFrames_ = 0;              // frames per device request
    std::uint32_t device_ = 0;          // SDL device id, 0 when silent
    std::vector<SoundStream*> streams_; // open streams, closed with the layer
    SoundUnit unit_;
    float bands_[kSpectrumBands] = {};
    double lastPlayhead_ = 0.0; // output frames, keeps the playhead monotonic

    // The channel, shared with the audio thread (SDL's or the silent one).
    std::mutex mixLock_;
    SoundStream* playing_ = nullptr;
    bool paused_ = false;
    std::int64_t handed_ = 0;    // output frames of the stream handed to the device
    Clock::time_point markTime_; // when the device last asked for frames
    double markAudible_ = 0.0;   // output frames heard at markTime_
    double markLimit_ = 0.0;     // heard frames cannot pass this before the next request
    double silentPlayed_ = 0.0;  // silent output: frames of play time elapsed
    Clock::time_point silentLast_;
    std::vector<float> scratch_; // silent output's discarded frames

    // The silent output's thread.
    std::thread silentThread_;
    std::mutex silentWakeLock_;
    std::condition_variable silentWake_;
    bool silentStop_ = false;
};

} // namespace canopy
