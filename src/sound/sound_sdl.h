// The real sound layer: MP3 streams decoded by libmpg123 on a thread of their own,
// played through a PulseAudio (or PipeWire-pulse) server when one answers, else
// ALSA's default device, else SDL2's audio subsystem, with the live analyser on
// the main thread. Without an
// audio device it plays to a silent output whose playhead follows
// std::chrono::steady_clock, so timing and the spectrum go on.
//
// The audible playhead is the frames handed to the device minus what is still
// buffered there. The pulse server reports that (its latency) at each request,
// and ALSA its delay. SDL2 does not (init says so in one line), so each of its requests is taken as
// the moment the frames handed before it start to sound. In between, the playhead advances at
// real-time pace while the device plays, never past what was handed. The analyser reads it ahead by
// pictureLead() and back by audioVisualOffset() (sound_system.h).
#pragma once

#include "sound/sound_alsa.h"
#include "sound/sound_pulse.h"
#include "sound/sound_system.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace canopy {

struct SoundUnit {
    bool active = false;
};

// Where the layer's sound goes, chosen by init in this order.
enum class SoundBackend { Pulse, Alsa, Sdl, Silent };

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
    std::string lastErrorDetail() override { return error_ == kSoundOk ? "" : errorDetail_; }
    SoundStream* openStream(const char* fileName, unsigned mode, int offset, int length) override;
    bool seekStream(SoundStream* stream, double seconds) override;
    int playStream(int channel, SoundStream* stream, SoundUnit* unit, bool startPaused) override;
    bool setPaused(int channel, bool paused) override;
    double heardSeconds(int channel) override;
    bool setMuted(bool muted) override;
    SoundUnit* fftUnit() override { return &unit_; }
    bool setUnitActive(SoundUnit* unit, bool active) override;
    const float* spectrum() override;
    SoundOutputReport outputReport() override;
    void freeUnit(SoundUnit* unit) override;
    void closeStream(SoundStream* stream) override;
    void close() override;

    // Seconds of music heard so far on the channel (from the music's start, a seek
    // included), or -1 when nothing plays on it. Never goes backwards.
    double playheadSeconds(int channel = 0);

    bool silent() const { return silent_; } // the steady-clock output is in use
    SoundBackend backend() const { return backend_; }

    // Set-up before init: false leaves the pulse server alone and starts with SDL2
    // (SDL2 may still reach the same server through its own pulse driver).
    bool setPulseAllowed(bool allowed);
    // Set-up before init: false skips ALSA's device, for SDL2 (or silence).
    bool setAlsaAllowed(bool allowed);

  private:
    using Clock = std::chrono::steady_clock;

    bool fail(int code, std::string detail = {}) {
        error_ = code;
        errorDetail_ = std::move(detail);
        return false;
    }
    bool openDevice(std::string& reason);
    void startSilentOutput();
    static void deviceCallback(void* self, unsigned char* stream, int bytes);
    // The pulse and ALSA outputs' requests, with their timing.
    static void timedFill(void* self, float* out, long frames, const PulseTiming& timing);
    // `queued`: frames handed before this request that the device has not yet
    // played; `advancing`: the device is playing, so the playhead moves.
    void mix(float* out, long frames, Clock::time_point now, double queued, bool advancing);
    void keepOutputAlive(); // a lost server or device hands over to the silent output
    void silentTick(Clock::time_point now);
    double audibleFrames(Clock::time_point now); // needs mixLock_

    // Set-up (main thread).
    int error_ = kSoundOk;
    std::string errorDetail_; // words for error_, or empty
    bool initialised_ = false;
    int bufferMilliseconds_ = 200;
    int output_ = kSoundOutputSystem;
    bool silent_ = false;
    bool pulseAllowed_ = true;
    bool alsaAllowed_ = true;
    SoundBackend backend_ = SoundBackend::Silent;
    PulseOutput pulse_;
    AlsaOutput alsa_;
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
    bool muted_ = false;            // frames are pulled and counted, then zeroed
    std::int64_t handed_ = 0;       // output frames of the stream handed to the device
    Clock::time_point markTime_;    // when the device last asked for frames
    double markAudible_ = 0.0;      // output frames heard at markTime_
    double markLimit_ = 0.0;        // heard frames cannot pass this before the next request
    bool markAdvancing_ = true;     // the device was playing at markTime_
    double lastQueued_ = -1.0;      // frames the pulse server last said were ahead, -1 none
    std::int64_t silenceSince_ = 0; // frames of silence handed since the last music frame
    double silentPlayed_ = 0.0;     // silent output: frames of play time elapsed
    Clock::time_point silentLast_;
    std::vector<float> scratch_; // silent output's discarded frames

    // The silent output's thread.
    std::thread silentThread_;
    std::mutex silentWakeLock_;
    std::condition_variable silentWake_;
    bool silentStop_ = false;
};

} // namespace canopy
