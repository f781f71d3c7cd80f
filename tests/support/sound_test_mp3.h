// MP3 fixtures made in the test: PCM written here, encoded with the lame command
// line tool (installed with the test dependencies). Header-only, for any test folder.
#pragma once

#include "support/png_io.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace canopy_test {

// A 16-bit PCM WAV file of interleaved samples in -1..1.
inline bool writeWav(const std::string& path, int rate, int channels,
                     const std::vector<float>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto u32 = [&](std::uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](std::uint16_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (float s : samples) {
        long v = std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f);
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return std::fclose(f) == 0;
}

// Encodes interleaved samples to DIR/NAME.mp3 with lame (CBR, LAME tag written);
// returns the MP3's path, or "" when lame failed.
inline std::string makeMp3(const std::string& dir, const std::string& name, int rate, int channels,
                           const std::vector<float>& samples,
                           const std::string& lameOptions = "-b 192") {
    std::string wav = dir + "/" + name + ".wav";
    std::string mp3 = dir + "/" + name + ".mp3";
    if (!writeWav(wav, rate, channels, samples))
        return "";
    std::string mode = channels == 1 ? " -m m" : " -m s";
    std::string command =
        "lame --quiet --noreplaygain" + mode + " " + lameOptions + " '" + wav + "' '" + mp3 + "'";
    if (std::system(command.c_str()) != 0)
        return "";
    std::remove(wav.c_str());
    return mp3;
}

// Mono sine of `seconds` at `rate`.
inline std::vector<float> sineWave(double hz, double amplitude, double seconds, int rate) {
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t n = 0; n < s.size(); ++n)
        s[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * n / rate));
    return s;
}

// Frequency of spectrum band k.
inline double bandHz(int k) {
    return k * 44100.0 / 1024.0;
}

} // namespace canopy_test

namespace canopy_test {

// A soundtrack-like stereo MP3 of `seconds` (chords, beats on band 67 and a hiss),
// made once per folder and reused: DIR/music_SECONDS.mp3, or "" when lame failed.
inline std::string musicLikeMp3(const std::string& dir, int seconds) {
    std::string name = "music_" + std::to_string(seconds);
    std::string mp3 = dir + "/" + name + ".mp3";
    if (std::FILE* f = std::fopen(mp3.c_str(), "rb")) {
        std::fclose(f);
        return mp3;
    }
    const int rate = 44100;
    std::vector<float> pcm(static_cast<size_t>(seconds) * rate * 2);
    std::uint32_t state = 1;
    for (size_t n = 0; n < pcm.size() / 2; ++n) {
        double t = static_cast<double>(n) / rate;
        double beat = std::fmod(t, 0.5) < 0.05 ? 0.4 : 0.0;
        double chord = 0.1 * (std::sin(2 * std::numbers::pi * 220.0 * t) +
                              std::sin(2 * std::numbers::pi * 277.2 * t) +
                              std::sin(2 * std::numbers::pi * 329.6 * t));
        state = state * 1664525u + 1013904223u;
        double hiss = 0.05 * ((state >> 8) / 8388608.0 - 1.0);
        double tone = beat * std::sin(2 * std::numbers::pi * bandHz(67) * t);
        pcm[2 * n] = static_cast<float>(chord + tone + hiss);
        pcm[2 * n + 1] = static_cast<float>(chord - tone + hiss);
    }
    return makeMp3(dir, name, rate, 2, pcm, "-b 192");
}

} // namespace canopy_test
