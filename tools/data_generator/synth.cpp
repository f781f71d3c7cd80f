// Instruments and effects of the soundtrack.
#include "synth.h"

#include "rng.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace canopy::datagen {

namespace {

// Renders notes sample by sample into the buses of a Mix, and supplies the effects that turn those
// buses into the finished track. Pads and bass go to the ducked bus, the other instruments to the
// dry one, and several also feed the mono send for the room. Once the notes are in, the caller
// dips the ducked bus with the kicks, adds it to the dry bus, adds the reverb, then runs the
// high-pass and last the limiter, since anything added later could pass its ceiling. Noise is
// seeded per note, so equal calls give equal samples.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Serves for both start times and lengths. Times at or below zero become 0, because a negative
// value would wrap to a huge unsigned index.
size_t sampleAt(double seconds) {
    return seconds <= 0.0 ? 0 : static_cast<size_t>(std::llround(seconds * kMusicRate));
}

// A sine oscillator by complex rotation: exact pitch, no sin() per sample.
class Phasor {
  public:
    Phasor(double hz, double phase = 0.0)
        : c_(std::cos(phase)), s_(std::sin(phase)), dc_(std::cos(kTwoPi * hz / kMusicRate)),
          ds_(std::sin(kTwoPi * hz / kMusicRate)) {}
    // Returns the sine before turning, so the first sample is sin(phase): 0 by default, which lets
    // a note start without a jump.
    double next() {
        const double out = s_;
        // Held in a local because the next line still needs the old cosine.
        const double c = c_ * dc_ - s_ * ds_;
        s_ = c_ * ds_ + s_ * dc_;
        c_ = c;
        if (++count_ == 4096) { // keep the magnitude at 1 against rounding
            count_ = 0;
            const double m = 1.0 / std::sqrt(c_ * c_ + s_ * s_);
            c_ *= m;
            s_ *= m;
        }
        return out;
    }

  private:
    double c_, s_, dc_, ds_;
    int count_ = 0;
};

// Band-limited sawtooth (polyBLEP).
class Saw {
  public:
    // The phase is a fraction of a cycle and must start in [0, 1). The pitch must stay below the
    // sample rate, as next() wraps by subtracting 1 just once.
    Saw(double hz, double phase) : phase_(phase), step_(hz / kMusicRate) {}
    void setHz(double hz) { step_ = hz / kMusicRate; }
    double next() {
        double t = phase_;
        double out = 2.0 * t - 1.0;
        // The plain ramp would leap from +1 to -1 at the wrap. Within one step on either side a
        // parabola bends it so both sides meet at 0: at t = 0 the ramp's -1 has -1 taken away. One
        // full step from the wrap the correction has shrunk to nothing.
        if (t < step_) {
            t /= step_;
            out -= t + t - t * t - 1.0;
        } else if (t > 1.0 - step_) {
            t = (t - 1.0) / step_;
            out -= t * t + t + t + 1.0;
        }
        phase_ += step_;
        if (phase_ >= 1.0)
            phase_ -= 1.0;
        return out;
    }

  private:
    double phase_, step_;
};

// Trapezoidal state-variable filter (stable under fast cutoff changes).
class Svf {
  public:
    // Changes the coefficients but keeps the filter's memory, so the cutoff can move in mid-note.
    // It must run before the first process(). The cutoff is held to 0.45 of the sample rate
    // because the tangent runs off to infinity at half of it.
    void set(double hz, double q) {
        const double g = std::tan(kPi * std::min(hz, kMusicRate * 0.45) / kMusicRate);
        k_ = 1.0 / q;
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    // One step yields all three outputs for the same input, and they satisfy x = high + k * band +
    // low. Call it once per sample, then read the fields.
    void process(double x) {
        const double v3 = x - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        low = v2;
        band = v1;
        high = x - k_ * v1 - v2;
    }
    double low = 0, band = 0, high = 0;

  private:
    double k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

// Exponential decay by a constant factor per sample.
double decayFactor(double tau) {
    // After tau seconds the level is 1/e, about 37%, and after three tau about 5%. tau must be
    // above zero.
    return std::exp(-1.0 / (tau * kMusicRate));
}

} // namespace

// Note 69 is A4 and twelve steps double the pitch. F#6 is note 90, so 432 * 2^(21/12) gives about
// 1453 Hz. Fractions of a step are allowed.
double midiToHz(double midi) {
    return kTuningA4 * std::pow(2.0, (midi - 69.0) / 12.0);
}

Pan panGains(float pan) {
    // Maps pan -1..1 to a quarter circle, so the squares of the two gains always sum to 2: the
    // centre gives 1 and 1, hard left 1.414 and 0.
    const double a = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi * 0.25;
    // Scaled so the centre keeps unit gain in each channel.
    return {static_cast<float>(std::cos(a) * std::sqrt(2.0)),
            static_cast<float>(std::sin(a) * std::sqrt(2.0))};
}

// [SECTION] Drums

void kick(Mix& mix, double time, float velocity) {
    const size_t start = sampleAt(time);
    const size_t length = sampleAt(0.45);
    double phase = 0.0;
    double amp = 1.0;
    const double ampDecay = decayFactor(0.24);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double hz = 44.0 + 90.0 * std::exp(-t / 0.03);
        // The pitch falls from 134 Hz towards 44 Hz, reaching about 77 Hz after 30 ms. The phase
        // is summed step by step because multiplying a changing pitch by the time would give the
        // wrong sweep.
        phase += kTwoPi * hz / kMusicRate;
        const double attack = std::min(1.0, t / 0.002);
        // The click runs at three times the body's phase, so it follows the same sweep. It is
        // below 1% after 20 ms.
        const double click = 0.25 * std::exp(-t / 0.004) * std::sin(phase * 3.0);
        // At 0.45 s the body still has about 15% of its level, so the last 50 ms ramp it to zero.
        const double tail = std::min(1.0, (0.45 - t) / 0.05); // no click at the cut
        const float v =
            static_cast<float>((std::sin(phase) * amp + click) * attack * tail * velocity);
        mix.dry.add(start + i, v, v);
        amp *= ampDecay;
    }
}

void snare(Mix& mix, double time, float velocity, std::uint64_t seed) {
    Rng rng(seed);
    const size_t start = sampleAt(time);
    const size_t length = sampleAt(0.35);
    Phasor body1(180.0), body2(330.0);
    Svf bodyNoise, crisp;
    bodyNoise.set(1500.0, 0.8);
    crisp.set(5200.0, 0.7);
    double bodyAmp = 1.0, noiseAmp = 1.0;
    const double bodyDecay = decayFactor(0.06), noiseDecay = decayFactor(0.11);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        // One draw feeds both filters, and the side noise below takes a second. Adding or removing
        // a draw shifts every later sample of the noise.
        const double common = rng.noise();
        bodyNoise.process(common);
        crisp.process(common);
        const double attack = std::min(1.0, t / 0.001);
        const double body = (0.55 * body1.next() + 0.3 * body2.next()) * bodyAmp;
        const double noise = (0.9 * bodyNoise.band + 0.35 * crisp.high) * noiseAmp;
        const double v = (0.5 * body + noise) * attack * velocity;
        // A touch of width from a second, independent noise for the right side.
        const double side = 0.05 * rng.noise() * noiseAmp * velocity;
        // The side noise is taken from the left and added to the right, so it cancels when the
        // channels are summed to mono.
        mix.dry.add(start + i, static_cast<float>(v - side), static_cast<float>(v + side));
        mix.send.add(start + i, static_cast<float>(0.25 * v), static_cast<float>(0.25 * v));
        bodyAmp *= bodyDecay;
        noiseAmp *= noiseDecay;
    }
}

void hat(Mix& mix, double time, float velocity, float sheen, double sheenHz, bool open,
         std::uint64_t seed) {
    Rng rng(seed);
    const size_t start = sampleAt(time);
    const size_t length = sampleAt(open ? 0.55 : 0.16);
    // Inharmonic partials give the metal; the sheen partial is the brightest.
    const double ratios[4] = {0.776, 0.887, 1.124, 1.307};
    const double levels[4] = {0.18, 0.22, 0.16, 0.12};
    // All pitches derive from sheenHz, so moving the sheen to another band moves the whole metal
    // sound with it.
    Phasor partials[4] = {Phasor(sheenHz * ratios[0]), Phasor(sheenHz * ratios[1]),
                          Phasor(sheenHz * ratios[2]), Phasor(sheenHz * ratios[3])};
    Phasor main(sheenHz);
    Svf air;
    air.set(7500.0, 0.6);
    double amp = 1.0, sheenAmp = 1.0;
    // An open hat rings on: the sheen holds a while before it fades.
    const double decay = decayFactor(open ? 0.14 : 0.03);
    const double sheenDecay = decayFactor(open ? 0.12 : 0.05);
    // An open hat keeps its sheen at full level for 0.16 s and only then lets it decay; a closed
    // one starts to decay at once.
    const size_t sheenHold = open ? sampleAt(0.16) : 0;
    const Pan p = panGains(0.25f);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        air.process(rng.noise());
        double metal = 0.0;
        for (int k = 0; k < 4; ++k)
            metal += levels[k] * partials[k].next();
        const double attack = std::min(1.0, t / (open ? 0.004 : 0.0008));
        const double tail = std::min(1.0, (length - i) / (0.02 * kMusicRate));
        // velocity scales the noise and metal, while sheen has its own level, so the strength in
        // the sheen's band can be set apart from the loudness of the hiss.
        const double noise = (0.45 * air.high + metal * 0.5) * velocity * amp * attack * tail;
        // The sheen stays centred so the mono mix keeps all of it.
        const double centre = sheen * main.next() * sheenAmp * attack * tail;
        mix.dry.add(start + i, static_cast<float>(centre + noise * p.left),
                    static_cast<float>(centre + noise * p.right));
        amp *= decay;
        if (i >= sheenHold)
            sheenAmp *= sheenDecay;
    }
}

void clave(Mix& mix, double time, float level, double hz) {
    const size_t start = sampleAt(time);
    const size_t length = sampleAt(0.25);
    // The second tone is a knock that dies in a few hundredths of a second and leaves the pitched
    // tone. That tone is down to about 0.4% at 0.25 s, so the cut has no fade.
    Phasor tone(hz), wood(hz * 0.63);
    double amp = 1.0, woodAmp = 1.0;
    const double decay = decayFactor(0.045), woodDecay = decayFactor(0.012);
    const Pan p = panGains(-0.2f);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double attack = std::min(1.0, t / 0.0005);
        const double v = (tone.next() * amp + 0.5 * wood.next() * woodAmp) * attack * level;
        mix.dry.add(start + i, static_cast<float>(v * p.left), static_cast<float>(v * p.right));
        mix.send.add(start + i, static_cast<float>(0.15 * v), static_cast<float>(0.15 * v));
        amp *= decay;
        woodAmp *= woodDecay;
    }
}

void noiseSwell(Mix& mix, double time, double duration, float level, std::uint64_t seed) {
    Rng rng(seed);
    const size_t start = sampleAt(time);
    const size_t length = sampleAt(duration);
    Svf left, right;
    for (size_t i = 0; i < length; ++i) {
        const double x = static_cast<double>(i) / length;
        // Coefficients are renewed every 32 samples to spare the pow and tan calls. The test holds
        // at i = 0, so the filters are set before their first use.
        if (i % 32 == 0) {
            // Sweeps by equal ratios: 300 Hz at the start, about 1342 Hz halfway and 6000 Hz at
            // the end.
            const double hz = 300.0 * std::pow(20.0, x);
            left.set(hz, 2.0);
            right.set(hz * 1.05, 2.0);
        }
        left.process(rng.noise());
        right.process(rng.noise());
        // The level grows with the square of the elapsed share, then drops to zero over the last
        // fortieth, about 58 ms of a 2.3 s bar.
        const double env = x * x * level * std::min(1.0, (1.0 - x) * 40.0);
        mix.dry.add(start + i, static_cast<float>(left.band * env),
                    static_cast<float>(right.band * env));
        mix.send.add(start + i, static_cast<float>(0.5 * left.band * env),
                     static_cast<float>(0.5 * right.band * env));
    }
}

// [SECTION] Tonal instruments

void bell(Mix& mix, double time, double midi, float level, float pan) {
    const double hz = midiToHz(midi);
    const size_t start = sampleAt(time);
    const double seconds = 2.2;
    const size_t length = sampleAt(seconds);
    // ratio, amplitude relative to the octave partial, decay (s)
    struct Partial {
        double ratio, amp, tau;
    };
    // The octave partial is the loudest at the strike but fades three times as fast, so the
    // fundamental overtakes it after about 0.14 s. The oscillators below repeat these ratios and
    // must be changed together with the table.
    const Partial partials[5] = {{1.0, 0.75, 1.0},
                                 {2.0, 1.0, 0.32},
                                 {3.0, 0.12, 0.2},
                                 {4.16, 0.06, 0.1},
                                 {5.43, 0.04, 0.06}};
    Phasor osc[5] = {Phasor(hz), Phasor(hz * 2.0), Phasor(hz * 3.0), Phasor(hz * 4.16),
                     Phasor(hz * 5.43)};
    double amps[5], decays[5];
    for (int k = 0; k < 5; ++k) {
        amps[k] = partials[k].amp * level;
        decays[k] = decayFactor(partials[k].tau);
    }
    const Pan p = panGains(pan);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        double v = 0.0;
        for (int k = 0; k < 5; ++k) {
            // Partials at 15 kHz or above are left out. A note above about 2762 Hz loses its top
            // one, since 2762 * 5.43 is 15000.
            if (hz * partials[k].ratio < 15000.0)
                v += osc[k].next() * amps[k];
            amps[k] *= decays[k];
        }
        const double attack = std::min(1.0, t / 0.0015);
        // The fundamental is still at about 11% of its start after 2.2 s, so the last 0.3 s fade
        // it out.
        const double fade = std::min(1.0, (seconds - t) / 0.3);
        v *= attack * fade;
        mix.dry.add(start + i, static_cast<float>(v * p.left), static_cast<float>(v * p.right));
        mix.send.add(start + i, static_cast<float>(0.12 * v), static_cast<float>(0.12 * v));
    }
}

void padNote(Mix& mix, double time, double duration, double midi, float level, float brightness,
             double attackTime) {
    const double hz = midiToHz(midi);
    const double release = 1.4;
    const size_t start = sampleAt(time);
    // The release comes on top of the duration, so a pad rings 1.4 s into whatever follows and
    // successive chords overlap.
    const size_t length = sampleAt(duration + release);
    // Three detuned saws, the outer two spread left and right.
    const double detune[3] = {-0.09, 0.0, 0.1}; // semitones
    // Different starting phases keep the three saws from wrapping together on the first samples.
    Saw saws[3] = {Saw(hz * std::pow(2.0, detune[0] / 12.0), 0.13),
                   Saw(hz * std::pow(2.0, detune[1] / 12.0), 0.57),
                   Saw(hz * std::pow(2.0, detune[2] / 12.0), 0.81)};
    Svf filterL, filterR;
    // Capped at half the duration so that a short pad still reaches full level before its release.
    // The opening asks for 2.5 s on a 4.6 s pad and gets 2.3 s.
    const double attack = std::min(attackTime, duration * 0.5);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        if (i % 64 == 0) {
            // Uses the time in the piece, not in the note, so pads that overlap open and close
            // together. At brightness 0.35 the cutoff moves between about 1080 and 1460 Hz.
            const double wobble = 1.0 + 0.15 * std::sin(kTwoPi * 0.17 * (time + t));
            const double cutoff = (500.0 + 2200.0 * brightness) * wobble;
            filterL.set(cutoff, 0.8);
            filterR.set(cutoff * 1.03, 0.8);
        }
        double env = t < attack ? t / attack : 1.0;
        if (t > duration)
            env *= std::max(0.0, 1.0 - (t - duration) / release);
        env = env * env * (3.0 - 2.0 * env); // soft ends
        const double a = saws[0].next(), b = saws[1].next(), c = saws[2].next();
        filterL.process(0.5 * b + 0.7 * a + 0.2 * c);
        filterR.process(0.5 * b + 0.2 * a + 0.7 * c);
        const float l = static_cast<float>(filterL.low * env * level);
        const float r = static_cast<float>(filterR.low * env * level);
        mix.ducked.add(start + i, l, r);
        // The send is fed apart from the ducked bus, so the pads' room sound does not dip with the
        // kick.
        mix.send.add(start + i, 0.35f * l, 0.35f * r);
    }
}

void bassNote(Mix& mix, double time, double duration, double midi, float level) {
    const double hz = midiToHz(midi);
    const size_t start = sampleAt(time);
    const double release = 0.06;
    const size_t length = sampleAt(duration + release);
    Saw saw(hz, 0.0);
    // A sine at the note's own pitch holds the bottom steady while the filter closes over the saw.
    Phasor sub(hz);
    Svf filter;
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        // The cutoff falls from 1080 Hz towards 180 Hz and is near 511 Hz after 90 ms. It moves
        // faster than the pad's, so it is renewed more often.
        if (i % 16 == 0)
            filter.set(180.0 + 900.0 * std::exp(-t / 0.09), 1.1);
        filter.process(saw.next());
        double env = std::min(1.0, t / 0.004);
        if (t > duration)
            env *= std::max(0.0, 1.0 - (t - duration) / release);
        const float v = static_cast<float>((0.6 * filter.low + 0.6 * sub.next()) * env * level);
        mix.ducked.add(start + i, v, v);
    }
}

void pluck(Mix& mix, double time, double midi, float level, float pan, std::uint64_t seed) {
    // Karplus-Strong string with an all-pass for exact tuning.
    const double period = kMusicRate / midiToHz(midi);
    // The loop's delay must add up to one period: n samples in the line, half a sample from the
    // averaging and the rest from the all-pass. A period of 100.8 gives n = 100, frac = 0.3 and c
    // = 0.538. The note must be low enough to leave n at least 1.
    const int n = static_cast<int>(period - 0.5);
    const double frac = period - 0.5 - n;
    const double c = (1.0 - frac) / (1.0 + frac);
    std::vector<double> line(static_cast<size_t>(n));
    Rng rng(seed);
    double smooth = 0.0;
    for (double& s : line) {
        smooth += 0.5 * (rng.noise() - smooth); // a softer, rounder pluck
        s = smooth;
    }
    const size_t start = sampleAt(time);
    const double seconds = 1.6;
    const size_t length = sampleAt(seconds);
    // The loss applies once per trip round the string, and there are as many trips a second as the
    // pitch in Hz. At 432 Hz that is about 302 trips in 0.7 s. The averaging takes high tones down
    // faster still.
    const double loss = std::pow(0.5, 1.0 / (0.7 * midiToHz(midi))); // about -6 dB in 0.7 s
    double previous = 0.0, apIn = 0.0, apOut = 0.0;
    const Pan p = panGains(pan);
    size_t index = 0;
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double delayed = line[index];
        const double averaged = 0.5 * (delayed + previous) * loss;
        previous = delayed;
        const double out = c * averaged + apIn - c * apOut;
        apIn = averaged;
        apOut = out;
        // The string keeps the value before level and fade, which would otherwise be applied again
        // on every trip.
        line[index] = out;
        index = (index + 1) % line.size();
        const double fade = std::min(1.0, (seconds - t) / 0.2);
        const double v = out * level * fade;
        mix.dry.add(start + i, static_cast<float>(v * p.left), static_cast<float>(v * p.right));
        mix.send.add(start + i, static_cast<float>(0.3 * v), static_cast<float>(0.3 * v));
    }
}

void leadNote(Mix& mix, double time, double duration, double midi, float level) {
    const double hz = midiToHz(midi);
    const size_t start = sampleAt(time);
    const double release = 0.25;
    const size_t length = sampleAt(duration + release);
    double phase1 = 0.0, phase2 = 0.37;
    Svf filter;
    filter.set(2400.0, 0.7);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        // Vibrato that grows in after the attack, like a held voice.
        const double vib = 1.0 + 0.004 * std::min(1.0, t / 0.4) * std::sin(kTwoPi * 5.2 * t);
        phase1 += hz * vib / kMusicRate;
        // The second voice is 0.3% sharp, so at 432 Hz the two beat about 1.3 times a second.
        phase2 += hz * vib * 1.003 / kMusicRate;
        phase1 -= std::floor(phase1);
        phase2 -= std::floor(phase2);
        // Triangles: odd harmonics only, falling fast, a soft flute-like tone.
        const double tri1 = 1.0 - 4.0 * std::fabs(phase1 - 0.5);
        const double tri2 = 1.0 - 4.0 * std::fabs(phase2 - 0.5);
        filter.process(0.5 * (tri1 + tri2));
        double env = std::min(1.0, t / 0.04);
        if (t > duration)
            env *= std::max(0.0, 1.0 - (t - duration) / release);
        const double v = filter.low * env * level;
        mix.dry.add(start + i, static_cast<float>(v * 0.95), static_cast<float>(v));
        mix.send.add(start + i, static_cast<float>(0.4 * v), static_cast<float>(0.4 * v));
    }
}

// [SECTION] Effects

namespace {

class Comb {
  public:
    explicit Comb(size_t size) : buffer_(size, 0.0f) {}
    // Returns what went in one buffer length ago and feeds a smoothed copy back. More damp dulls
    // the echoes sooner, and feedback must stay below 1 or the echoes would not die away.
    float process(float in, float feedback, float damp) {
        const float out = buffer_[index_];
        store_ = out * (1.0f - damp) + store_ * damp;
        buffer_[index_] = in + store_ * feedback;
        index_ = (index_ + 1) % buffer_.size();
        return out;
    }

  private:
    std::vector<float> buffer_;
    size_t index_ = 0;
    float store_ = 0.0f;
};

class AllPass {
  public:
    explicit AllPass(size_t size) : buffer_(size, 0.0f) {}
    // An impulse of 1 comes out as -1 at once, then 1, 0.5, 0.25 and so on, one buffer length
    // apart. This thickens the echoes of the combs.
    float process(float in) {
        const float delayed = buffer_[index_];
        buffer_[index_] = in + delayed * 0.5f;
        index_ = (index_ + 1) % buffer_.size();
        return delayed - in;
    }

  private:
    std::vector<float> buffer_;
    size_t index_ = 0;
};

} // namespace

void reverb(const MonoSend& in, Stereo& out, float roomSize, float damping, float wet) {
    static const size_t kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const size_t kAllPasses[4] = {556, 441, 341, 225};
    // Both sides receive the same input; making each right-hand delay 23 samples longer is what
    // sets their tails apart.
    constexpr size_t kSpread = 23;
    std::vector<Comb> combsL, combsR;
    std::vector<AllPass> passesL, passesR;
    for (size_t c : kCombs) {
        combsL.emplace_back(c);
        combsR.emplace_back(c + kSpread);
    }
    for (size_t a : kAllPasses) {
        passesL.emplace_back(a);
        passesR.emplace_back(a + kSpread);
    }
    // A room of 0.82 gives about 0.93. A comb then builds a steady input up some 14 times, and
    // eight are summed, which is why the input below is scaled down so far.
    const float feedback = 0.7f + 0.28f * roomSize;
    for (size_t i = 0; i < in.samples.size(); ++i) {
        const float input = in.samples[i] * 0.015f;
        float l = 0.0f, r = 0.0f;
        for (size_t k = 0; k < 8; ++k) {
            l += combsL[k].process(input, feedback, damping);
            r += combsR[k].process(input, feedback, damping);
        }
        for (size_t k = 0; k < 4; ++k) {
            l = passesL[k].process(l);
            r = passesR[k].process(r);
        }
        // Adds to what the output already holds, so the dry mix must be there first or be added
        // later, never assigned. The output needs at least as many frames as the send.
        out.left[i] += l * wet;
        out.right[i] += r * wet;
    }
}

void duck(Stereo& bus, const std::vector<double>& kickTimes, float depth) {
    // The kick times must be in ascending order, since this index only moves forward. Before the
    // first kick, last lies far in the past and the gain stays 1.
    size_t next = 0;
    double last = -1e9;
    for (size_t i = 0; i < bus.frames(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        while (next < kickTimes.size() && kickTimes[next] <= t)
            last = kickTimes[next++];
        const double since = t - last;
        // After a second the dip is below 0.2% of its depth, so the sample is left alone.
        if (since > 1.0)
            continue;
        // A short dip on the kick's attack, recovering smoothly.
        const double ramp = std::min(1.0, since / 0.005);
        // With a depth of 0.4 the gain is about 0.61 at 5 ms and back to 0.85 at 160 ms.
        const float g = static_cast<float>(1.0 - depth * ramp * std::exp(-since / 0.16));
        bus.left[i] *= g;
        bus.right[i] *= g;
    }
}

void highPass(Stereo& io) {
    const double r = std::exp(-kTwoPi * 25.0 / kMusicRate);
    for (std::vector<float>* ch : {&io.left, &io.right}) {
        double x1 = 0.0, y1 = 0.0;
        for (float& s : *ch) {
            // A constant input gives x - x1 = 0, so any offset dies away, while tones well above
            // the 25 Hz corner pass almost unchanged.
            const double y = s - x1 + r * y1;
            // Taken before s is overwritten, because the next step needs the input and not the
            // result.
            x1 = s;
            y1 = y;
            s = static_cast<float>(y);
        }
    }
}

float limit(Stereo& io, float ceiling) {
    const size_t n = io.frames();
    const size_t lookahead = 96; // about 2 ms
    // Gain each sample needs on its own.
    std::vector<float> need(n);
    for (size_t i = 0; i < n; ++i) {
        // Both channels share the louder one's gain, so limiting does not shift the stereo image.
        // A peak of 1.78 under a ceiling of 0.89 needs 0.5.
        const float peak = std::max(std::fabs(io.left[i]), std::fabs(io.right[i]));
        need[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // The smallest need within the coming window (a monotonic queue); a
    // sample's own need is kept beside it, as the final guard.
    std::vector<float> held(n);
    std::deque<size_t> q;
    for (size_t i = n; i-- > 0;) {
        // Walking backwards, a later sample that needs no deeper cut than this one can never again
        // be the minimum. What remains grows from front to back, so the front is the smallest need
        // from i to i + 192. Since i was just pushed, the queue cannot run empty below.
        while (!q.empty() && need[q.back()] >= need[i])
            q.pop_back();
        q.push_back(i);
        while (q.front() > i + 2 * lookahead)
            q.pop_front();
        held[i] = need[q.front()];
    }
    // Average over the look-ahead so the gain glides down before each peak,
    // then release slowly.
    const double release = 1.0 - std::exp(-1.0 / (0.12 * kMusicRate));
    double sum = 0.0, gain = 1.0;
    float deepest = 1.0f;
    for (size_t i = 0; i < n; ++i) {
        sum += held[i];
        if (i >= lookahead)
            sum -= held[i - lookahead];
        const double smoothed = i >= lookahead ? sum / lookahead : std::min(1.0, sum / (i + 1));
        const double target = std::min(smoothed, static_cast<double>(held[i]));
        // The gain drops to a lower target at once but climbs back by a small share per sample,
        // with a time constant of 0.12 s.
        gain = target < gain ? target : gain + (target - gain) * release;
        const float g = static_cast<float>(std::min(gain, static_cast<double>(need[i])));
        // The lowest gain applied, or 1 if nothing was cut; the music report turns it into
        // decibels.
        deepest = std::min(deepest, g);
        io.left[i] *= g;
        io.right[i] *= g;
    }
    return deepest;
}

} // namespace canopy::datagen
