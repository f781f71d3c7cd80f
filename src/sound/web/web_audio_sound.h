// The browser build's sound layer: the fifth output, Web Audio, behind the same
// SoundSystem interface as the desktop's player. The browser decodes the
// soundtrack once and plays it from a buffer source, restarted at each seek and
// resume; the heard time is the AudioContext's clock less its output latency; the
// spectrum is the decoded mono mix (libmpg123 in WebAssembly) at the heard moment,
// as a recording reads it. Needs web_audio.js in the page (--pre-js).
#pragma once

#include "sound/sound_system.h"

#include <map>
#include <string>
#include <vector>

namespace canopy {

class WebAudioSound final : public SoundSystem {
  public:
    bool setBufferSize(int milliseconds) override;
    bool setOutput(int output) override;
    bool setDriver(int driver) override;
    bool setMixer(int mixer) override;
    bool init(int mixRate, int maxChannels, unsigned flags) override;
    int lastError() override { return error_; }
    std::string lastErrorDetail() override { return detail_; }
    SoundStream* openStream(const char* fileName, unsigned mode, int offset, int length) override;
    bool seekStream(SoundStream* stream, double seconds) override;
    int playStream(int channel, SoundStream* stream, SoundUnit* unit, bool startPaused) override;
    bool setPaused(int channel, bool paused) override;
    double heardSeconds(int channel) override;
    bool setMuted(bool muted) override;
    SoundUnit* fftUnit() override;
    bool setUnitActive(SoundUnit* unit, bool active) override;
    const float* spectrum() override;
    SoundOutputReport outputReport() override;
    void freeUnit(SoundUnit* unit) override;
    void closeStream(SoundStream* stream) override;
    void close() override;

  private:
    bool ok() {
        error_ = kSoundOk;
        detail_.clear();
        return true;
    }
    bool fail(int code) {
        error_ = code;
        return false;
    }
    void playFrom(double seconds); // the buffer source started at `seconds` of the music

    bool initialised_ = false;
    int error_ = kSoundOk;
    std::string detail_;
    std::vector<SoundStream*> streams_;
    SoundStream* playing_ = nullptr;
    bool paused_ = false;
    double heardBefore_ = 0.0; // seconds heard before the last resume
    bool unitActive_ = false;
    // Each file's mono mix at 44100 Hz, decoded once: a seek opens the stream again.
    std::map<std::string, std::vector<float>> mixes_;
    float bands_[kSpectrumBands] = {};
};

} // namespace canopy
