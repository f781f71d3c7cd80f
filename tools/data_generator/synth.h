// The soundtrack's instruments and effects: oscillators, envelopes, filters,
// drums, bells, pads, a plucked string, a lead voice, a reverb and a limiter.
// Each instrument adds one note into a stereo bus at a given time, so the
// sequencer (music_score.cpp) renders the piece offline, note by note.
// Pure computation; every noise source is seeded, so output never varies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace canopy::datagen {

constexpr int kMusicRate = 44100;   // samples per second
constexpr double kTuningA4 = 432.0; // Hz; see music_score.cpp for why

double midiToHz(double midi);

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;

    explicit Stereo(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
    void add(size_t i, float l, float r) {
        if (i < left.size()) {
            left[i] += l;
            right[i] += r;
        }
    }
};

// The reverb's input: the room is fed in mono, so one channel holds both sides.
struct MonoSend {
    std::vector<float> samples;
    explicit MonoSend(size_t frames) : samples(frames, 0.0f) {}
    void add(size_t i, float l, float r) {
        if (i < samples.size())
            samples[i] += l + r;
    }
};

// The buses of the mix: `ducked` (pads and bass) dips with each kick; `send`
// feeds the reverb; `dry` takes everything else.
struct Mix {
    Stereo dry, ducked;
    MonoSend send;
    explicit Mix(size_t frames) : dry(frames), ducked(frames), send(frames) {}
};

// Equal-power pan: -1 left, 0 centre, 1 right.
struct Pan {
    float left;
    float right;
};
Pan panGains(float pan);

// [SECTION] Drums (seconds, velocity 0..1)
void kick(Mix& mix, double time, float velocity);
void snare(Mix& mix, double time, float velocity, std::uint64_t seed);
// A hat: bright noise and metallic partials, the loudest at `sheenHz` with
// amplitude `sheen` (the analyser watches that band). An open hat rings longer.
void hat(Mix& mix, double time, float velocity, float sheen, double sheenHz, bool open,
         std::uint64_t seed);
// A short wooden click ringing at `hz`, amplitude `level`.
void clave(Mix& mix, double time, float level, double hz);
void noiseSwell(Mix& mix, double time, double duration, float level, std::uint64_t seed);

// [SECTION] Tonal instruments (midi note numbers, tuned to kTuningA4)
// A struck bell with a strong octave partial: `level` is that partial's amplitude.
void bell(Mix& mix, double time, double midi, float level, float pan);
void padNote(Mix& mix, double time, double duration, double midi, float level, float brightness,
             double attack = 0.9);
void bassNote(Mix& mix, double time, double duration, double midi, float level);
void pluck(Mix& mix, double time, double midi, float level, float pan, std::uint64_t seed);
void leadNote(Mix& mix, double time, double duration, double midi, float level);

// [SECTION] Effects
// Adds the reverberated `in` (a Freeverb-style network) into `out`.
void reverb(const MonoSend& in, Stereo& out, float roomSize, float damping, float wet);
// Multiplies the bus by 1 - depth * exp(-(t - kick) / 0.16 s) after each kick time.
void duck(Stereo& bus, const std::vector<double>& kickTimes, float depth);
// Removes DC and rumble below about 25 Hz.
void highPass(Stereo& io);
// Look-ahead peak limiter: no sample above `ceiling`; returns the deepest gain cut.
float limit(Stereo& io, float ceiling);

} // namespace canopy::datagen
