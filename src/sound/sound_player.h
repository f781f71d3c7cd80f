// The real sound layer behind SoundSystem: MP3 streams decoded by libmpg123 on a
// thread of their own, the one channel, the analyser on the main thread, and the
// errors; the sound itself goes to the output the chain picked (output_chain.h:
// pulse, ALSA, SDL2 or the silent clock), which calls the player back for frames.
//
// What is heard is the Playhead's business (sound_playhead.h): the frames handed
// to the output less what it still holds. The analyser reads it ahead by
// pictureLead() and back by audioVisualOffset() (sound_system.h).
#pragma once

#include "sound/output_chain.h"
#include "sound/sound_output.h"
#include "sound/sound_playhead.h"
#include "sound/sound_system.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace canopy {

struct SoundUnit {
    bool active = false;
};

class SoundPlayer final : public SoundSystem, private OutputFeed {
  public:
    SoundPlayer() = default;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    ~SoundPlayer() override { close(); }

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

    // The silent clock is in use.
    bool silent() const { return initialised_ && outputs_.backend() == SoundBackend::Silent; }
    SoundBackend backend() const { return outputs_.backend(); }

    // Set-up before init: false leaves the pulse server alone and starts with ALSA
    // (which may still reach the same server through its pulse plugin).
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
    bool allow(SoundBackend backend, bool allowed);
    // The output's calls, on its thread.
    void fill(float* out, long frames, const OutputTiming& timing) override;
    void tick(Clock::time_point now) override;
    void keepOutputAlive(); // a lost server or device hands over to the silent clock

    // Set-up and streams (main thread).
    int error_ = kSoundOk;
    std::string errorDetail_; // words for error_, or empty
    bool initialised_ = false;
    int bufferMilliseconds_ = 200;
    int output_ = kSoundOutputSystem;
    int deviceRate_ = 0; // Hz
    int deviceChannels_ = 2;
    OutputChain outputs_;
    std::vector<SoundStream*> streams_; // open streams, closed with the layer
    SoundUnit unit_;
    float bands_[kSpectrumBands] = {};

    // The channel, shared with the output's thread.
    std::mutex mixLock_;
    SoundStream* playing_ = nullptr;
    bool muted_ = false; // frames are pulled and counted, then zeroed
    Playhead playhead_;
    std::vector<float> scratch_; // the silent clock's discarded frames
};

} // namespace canopy
