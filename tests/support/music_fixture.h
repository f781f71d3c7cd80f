// Music made in the test that sounds like music, not like the stand-in
// soundtrack's pings: a drum kit (kick, snare, hi-hat) and sustained chords at
// realistic levels (about -18 dB RMS), so that no trigger band comes near its
// fixed level. The hits' times are known, to check accents against. Header only.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace canopy_test {

struct MusicFixture {
    std::vector<float> mono;       // 44100 Hz
    std::vector<double> snareHits; // seconds
    std::vector<double> kickHits;  // seconds
    std::vector<double> hatHits;   // seconds
};

// `seconds` of a groove at `bpm`: kick on beats 1 and 3, snare on 2 and 4, the
// hi-hat on every eighth, a chord every bar. `fill` adds a snare on every
// off-beat eighth of every other bar (busier drumming).
inline MusicFixture musicLikeMix(double seconds, double bpm = 120.0, bool fill = false) {
    constexpr int kRate = 44100;
    const double pi = std::numbers::pi;
    MusicFixture m;
    const long count = std::lround(seconds * kRate);
    m.mono.assign(static_cast<size_t>(count), 0.0f);
    std::uint32_t noise = 12345;
    auto white = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(noise)) / 2147483648.0f;
    };
    auto add = [&](double at, double length, auto&& voice) {
        const long first = std::lround(at * kRate);
        const long n = std::lround(length * kRate);
        for (long i = 0; i < n && first + i < count; ++i)
            m.mono[static_cast<size_t>(first + i)] += voice(static_cast<double>(i) / kRate);
    };
    const double beat = 60.0 / bpm;
    const double chords[4][3] = {
        {220.0, 277.2, 329.6}, {196.0, 246.9, 293.7}, {174.6, 220.0, 261.6}, {196.0, 246.9, 311.1}};
    for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
        const double start = bar * 4 * beat;
        const double* chord = chords[bar % 4];
        // A chord with a few harmonics, falling off by 1/h, swelling in.
        add(start, 4 * beat, [&](double t) {
            double s = 0.0;
            for (int note = 0; note < 3; ++note)
                for (int h = 1; h <= 12; ++h)
                    s += std::sin(2 * pi * chord[note] * h * t) / h;
            return static_cast<float>(0.03 * s * std::min(1.0, t / 0.05));
        });
        for (int b = 0; b < 4; ++b) {
            const double at = start + b * beat;
            if (b % 2 == 0) {
                m.kickHits.push_back(at);
                add(at, 0.3, [&](double t) {
                    return static_cast<float>(0.5 *
                                              std::sin(2 * pi * (50 + 60 * std::exp(-t * 30)) * t) *
                                              std::exp(-t * 12));
                });
            } else {
                m.snareHits.push_back(at);
                add(at, 0.2, [&](double t) {
                    return static_cast<float>(0.25 * white() * std::exp(-t * 25) +
                                              0.15 * std::sin(2 * pi * 190 * t) *
                                                  std::exp(-t * 30));
                });
            }
            for (int half = 0; half < 2; ++half) {
                const double hat = at + half * beat / 2;
                m.hatHits.push_back(hat);
                float last = 0.0f;
                add(hat, 0.05, [&](double t) {
                    // White noise less its previous sample: the highs of a closed hat.
                    const float w = white(), s = w - last;
                    last = w;
                    return static_cast<float>(0.05 * s * std::exp(-t * 80));
                });
                if (fill && bar % 2 == 1 && half == 1) {
                    m.snareHits.push_back(hat);
                    add(hat, 0.15, [&](double t) {
                        return static_cast<float>(0.18 * white() * std::exp(-t * 30));
                    });
                }
            }
        }
    }
    return m;
}

} // namespace canopy_test
