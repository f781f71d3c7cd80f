// What the spectrum costs: analyseWindow alone, a live spectrum() on the silent
// output (window copy + analysis, once a frame in the demo), whole-file decoding
// to the mono mix (what canopy-inspect spectrum does), and resampling (music in
// another rate than the device's or the analyser's). Prints figures.
#include "audio/audio_analysis.h"
#include "audio/resample.h"
#include "bench_common.h"
#include "sound/sound_player.h"
#include "support/sound_test_mp3.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Median of `rounds` timings of `batch` calls, in microseconds per call.
template <typename F> double microsPerCall(int rounds, int batch, F&& f) {
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i)
            f(i);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / batch);
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (canopy_bench::askedForHelp(
            argc, argv,
            "usage: bench_spectrum\n"
            "Times the spectrum: one analysis window, and the whole decoded track of a 3-minute "
            "MP3 (encoded with lame into a folder under TMPDIR).\n"))
        return 0;
    const canopy_bench::ScratchFolder scratch("bench_spectrum");
    if (scratch.path().empty()) {
        std::fprintf(stderr, "bench_spectrum: cannot make a folder under TMPDIR\n");
        return 1;
    }
    std::vector<float> samples = canopy_test::sineWave(canopy_test::bandHz(67), 0.5, 1.0, 44100);
    float bands[canopy::kSpectrumBands];
    float sink = 0.0f;
    double window = microsPerCall(9, 2000, [&](int i) {
        canopy::analyseWindow(samples.data() + (i % 1000) * 16, bands);
        sink += bands[67];
    });
    std::printf("analyseWindow (1024-point Hann + FFT + 512 bands)  %.2f us per call\n", window);

    std::string mp3 = canopy_test::musicLikeMp3(scratch.path(), 180);
    if (mp3.empty()) {
        std::fprintf(stderr, "bench_spectrum: lame could not encode the test music\n");
        return 1;
    }
    canopy::SoundPlayer sound;
    sound.setOutput(canopy::kSoundOutputNone);
    sound.init(44100, 32, 0);
    canopy::SoundStream* stream = sound.openStream(mp3.c_str(), 304, 0, 0);
    sound.seekStream(stream, 60.0);
    sound.playStream(canopy::kSoundAnyChannel, stream, nullptr, false);
    sound.setUnitActive(sound.fftUnit(), true);
    double live = microsPerCall(9, 500, [&](int) { sink += sound.spectrum()[67]; });
    std::printf("live spectrum() while playing (lock, copy, analyse) %.2f us per call\n", live);
    sound.close();

    auto t0 = Clock::now();
    std::vector<float> mono;
    std::string error;
    bool ok = canopy::decodeMonoMix(mp3, mono, error);
    double decode = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("decodeMonoMix of 180 s stereo MP3                 %.3f s (%s, %zu samples)\n",
                decode, ok ? "ok" : error.c_str(), mono.size());

    // 60 s of stereo music at 48000 Hz to a 44100 Hz device, and mono at 44100 Hz
    // to a 48000 Hz one, fed in decoder-sized pieces.
    struct Conversion {
        int src, dst, channels;
    };
    for (const Conversion c : {Conversion{48000, 44100, 2}, Conversion{44100, 48000, 1}}) {
        std::vector<float> in(static_cast<size_t>(1152 * c.channels));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = samples[i % samples.size()];
        std::vector<float> out;
        auto r0 = Clock::now();
        canopy::Resampler resampler(c.src, c.dst, c.channels, 0);
        for (long fed = 0; fed < 60L * c.src; fed += 1152) {
            out.clear();
            resampler.push(in.data(), 1152, out);
            sink += out.empty() ? 0.0f : out.back();
        }
        double seconds = std::chrono::duration<double>(Clock::now() - r0).count();
        std::printf("Resampler %d -> %d Hz, %d channel(s), 60 s of music  %.3f s\n", c.src, c.dst,
                    c.channels, seconds);
    }
    std::printf("(checksum %.3f)\n", static_cast<double>(sink));
    return 0;
}
