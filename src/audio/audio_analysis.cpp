// The analyser shared by the live player and the offline tools: a Hann-windowed
// 1024-point real FFT (kissfft, float) and whole-file decoding to the mono mix.
#include "audio/audio_analysis.h"

#include "audio/music_decoder.h"
#include "audio/resample.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>

namespace canopy {
namespace {

// Periodic Hann: its coefficients sum to exactly N/2, so a sine at a band's
// centre gives |X[k]| = amplitude * N / 4 and leaks nothing past the next band.
const std::array<float, kSpectrumWindow>& hannWindow() {
    static const auto window = [] {
        std::array<float, kSpectrumWindow> w{};
        for (int n = 0; n < kSpectrumWindow; ++n)
            w[static_cast<size_t>(n)] = static_cast<float>(
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kSpectrumWindow));
        return w;
    }();
    return window;
}

struct FftConfigDeleter {
    void operator()(kiss_fftr_state* cfg) const { kiss_fftr_free(cfg); }
};

// kissfft keeps scratch space in its configuration, so each thread needs its own.
kiss_fftr_cfg threadFft() {
    thread_local std::unique_ptr<kiss_fftr_state, FftConfigDeleter> cfg(
        kiss_fftr_alloc(kSpectrumWindow, 0, nullptr, nullptr));
    return cfg.get();
}

} // namespace

void analyseWindow(const float* samples, float* bands) {
    const auto& window = hannWindow();
    std::array<kiss_fft_scalar, kSpectrumWindow> in{};
    std::array<kiss_fft_cpx, kSpectrumWindow / 2 + 1> out{};
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = samples[n] * window[n];
    kiss_fftr_cfg cfg = threadFft();
    if (!cfg) {
        std::fill(bands, bands + kSpectrumBands, 0.0f);
        return;
    }
    kiss_fftr(cfg, in.data(), out.data());
    constexpr float scale = 4.0f / kSpectrumWindow;
    for (int k = 0; k < kSpectrumBands; ++k) {
        const kiss_fft_cpx& c = out[static_cast<size_t>(k)];
        float magnitude = std::sqrt(c.r * c.r + c.i * c.i) * scale;
        bands[k] = std::clamp(magnitude, 0.0f, 1.0f);
    }
}

void mixToMono(const float* frames, long count, int channels, float* mono) {
    for (long i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += frames[i * channels + c];
        mono[i] = sum / static_cast<float>(channels);
    }
}

namespace {

// The music's mono mix at kAnalysisRate, handed to `take` piece by piece; `take`
// returns false to stop, and then the resampler's tail is not wanted either.
bool streamMix(const std::string& path,
               const std::function<bool(const float* samples, size_t count)>& take,
               std::string& error) {
    MusicDecoder decoder;
    std::string reason;
    if (!decoder.open(path, reason)) {
        error = path + ": " + reason;
        return false;
    }
    const int channels = decoder.channels();
    Resampler resampler(decoder.rate(), kAnalysisRate, 1);
    std::vector<float> frames(static_cast<size_t>(4096) * channels);
    std::vector<float> mix(4096);
    std::vector<float> piece;
    for (;;) {
        long got = decoder.read(frames.data(), 4096);
        if (got <= 0)
            break;
        mixToMono(frames.data(), got, channels, mix.data());
        piece.clear();
        resampler.push(mix.data(), got, piece);
        if (!piece.empty() && !take(piece.data(), piece.size()))
            return true;
    }
    piece.clear();
    resampler.finish(piece);
    if (!piece.empty())
        take(piece.data(), piece.size());
    return true;
}

bool decodeWhole(const std::string& path, std::vector<float>& mono, std::string& error,
                 long maxSamples) {
    std::vector<float> result;
    const auto enough = [&] {
        return maxSamples >= 0 && static_cast<long>(result.size()) >= maxSamples;
    };
    const bool opened = streamMix(
        path,
        [&](const float* samples, size_t count) {
            if (enough()) // nothing was wanted at all
                return false;
            result.insert(result.end(), samples, samples + count);
            return !enough();
        },
        error);
    if (opened)
        mono = std::move(result);
    return opened;
}

} // namespace

bool streamMonoMix(const std::string& path,
                   const std::function<void(const float* samples, size_t count)>& take,
                   std::string& error) {
    return streamMix(
        path,
        [&](const float* samples, size_t count) {
            take(samples, count);
            return true;
        },
        error);
}

bool decodeMonoMix(const std::string& path, std::vector<float>& mono, std::string& error,
                   long maxSamples) {
    try {
        return decodeWhole(path, mono, error, maxSamples);
    } catch (const std::bad_alloc&) {
        // The mono mix grows with the music's length: an hour of it is 600 MB.
        error = path + ": not enough memory to decode it";
        return false;
    }
}

void spectrumAt(const std::vector<float>& mono, long playhead, float* bands) {
    const long size = static_cast<long>(mono.size());
    if (playhead <= 0 || playhead >= size) {
        std::fill(bands, bands + kSpectrumBands, 0.0f);
        return;
    }
    std::array<float, kSpectrumWindow> window{};
    long first = playhead - kSpectrumWindow;
    for (long i = std::max(first, 0L); i < playhead; ++i)
        window[static_cast<size_t>(i - first)] = mono[static_cast<size_t>(i)];
    analyseWindow(window.data(), bands);
}

} // namespace canopy
