// A fake sound layer that records each call as text ("openStream(NAME,304,0,0)",
// "seekStream(stream,170.250000)", ...) and fails the calls a test names, so a
// test can see what the music module asked for and in which order.
// Header only; for test folders that link the sound layer.
#pragma once

#include "sound/sound_system.h"

#include <map>
#include <string>
#include <vector>

namespace canopy_test {

// Records each call as text; a call named in `failing` fails and leaves its code
// for lastError().
class RecordingSound final : public canopy::SoundSystem {
  public:
    std::vector<std::string> calls;
    std::map<std::string, int> failing; // call name -> error code
    float bands[canopy::kSpectrumBands] = {};
    int lastCode = canopy::kSoundOk;
    std::string detail;  // what lastErrorDetail says after a failure
    double heard = -1.0; // what heardSeconds says (not recorded: the shell asks every frame)

    canopy::SoundStream* stream() { return reinterpret_cast<canopy::SoundStream*>(&streamToken_); }
    canopy::SoundUnit* unit() { return reinterpret_cast<canopy::SoundUnit*>(&unitToken_); }

    bool setBufferSize(int ms) override { return step("setBufferSize(" + num(ms) + ")"); }
    bool setOutput(int o) override { return step("setOutput(" + num(o) + ")"); }
    bool setDriver(int d) override { return step("setDriver(" + num(d) + ")"); }
    bool setMixer(int m) override { return step("setMixer(" + num(m) + ")"); }
    bool init(int rate, int channels, unsigned flags) override {
        return step("init(" + num(rate) + "," + num(channels) + "," + num(int(flags)) + ")");
    }
    int lastError() override {
        calls.push_back("lastError");
        return lastCode;
    }
    std::string lastErrorDetail() override {
        calls.push_back("lastErrorDetail");
        return detail;
    }
    canopy::SoundStream* openStream(const char* name, unsigned mode, int offset,
                                    int length) override {
        bool ok = step("openStream(" + std::string(name) + "," + num(int(mode)) + "," +
                       num(offset) + "," + num(length) + ")");
        return ok ? stream() : nullptr;
    }
    bool seekStream(canopy::SoundStream* s, double seconds) override {
        return step("seekStream(" + handle(s) + "," + std::to_string(seconds) + ")");
    }
    int playStream(int channel, canopy::SoundStream* s, canopy::SoundUnit* u,
                   bool paused) override {
        bool ok = step("playStream(" + num(channel) + "," + handle(s) + "," + handle(u) + "," +
                       (paused ? "true" : "false") + ")");
        return ok ? 3 : -1;
    }
    bool setPaused(int channel, bool paused) override {
        return step("setPaused(" + num(channel) + "," + (paused ? "true" : "false") + ")");
    }
    double heardSeconds(int) override { return heard; }
    bool setMuted(bool muted) override {
        return step(std::string("setMuted(") + (muted ? "true" : "false") + ")");
    }
    canopy::SoundUnit* fftUnit() override {
        calls.push_back("fftUnit");
        return unit();
    }
    bool setUnitActive(canopy::SoundUnit* u, bool active) override {
        return step("setUnitActive(" + handle(u) + "," + (active ? "true" : "false") + ")");
    }
    const float* spectrum() override {
        calls.push_back("spectrum");
        return bands;
    }
    void freeUnit(canopy::SoundUnit* u) override { step("freeUnit(" + handle(u) + ")"); }
    void closeStream(canopy::SoundStream* s) override { step("closeStream(" + handle(s) + ")"); }
    void close() override { step("close"); }

  private:
    static std::string num(int v) { return std::to_string(v); }
    std::string handle(const void* p) {
        if (!p)
            return "null";
        if (p == &streamToken_)
            return "stream";
        if (p == &unitToken_)
            return "unit";
        return "?";
    }
    bool step(const std::string& call) {
        calls.push_back(call);
        auto it = failing.find(call.substr(0, call.find('(')));
        if (it == failing.end())
            return true;
        lastCode = it->second;
        return false;
    }
    int streamToken_ = 0;
    int unitToken_ = 0;
};

} // namespace canopy_test
