// Sound/picture sync: a click track made here plays through the music module on a
// private PulseAudio server's null sink; the sink's monitor is recorded with
// libpulse's timing, and each click's departure from the sink is compared with the
// moment the module's spectrum first shows it. Needs pulseaudio and lame.
//
// Offset = when the spectrum first shows a click - when the analyser would show it
// if its playhead were exact (the click's departure plus the window's own fixed
// delay, worked out offline on the decoded track). Positive: the picture lags the
// sound. The spectrum is polled every millisecond, so frame pacing is not in it.
#include "audio/audio_analysis.h"
#include "bench_common.h"
#include "driver/score/music.h"
#include "sound/sound_in_use.h"
#include "sound/sound_player.h"
#include "sound/sound_system.h"
#include "support/pulse_recorder.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/sound_test_mp3.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = canopy::kAnalysisRate;
static_assert(kRate == canopy_test::MonitorRecorder::kRate);
constexpr int kClicks = 60;
constexpr double kFirstClick = 1.0; // seconds into the track
constexpr double kClickSpacing = 0.5;
constexpr double kClickLength = 0.02;
constexpr int kBand = 67;           // the score's accent band
constexpr float kShown = 0.1f;      // and its threshold
constexpr float kOnsetLevel = 0.2f; // a click has begun once a sample passes this
constexpr double kMatchWindow = 0.25;

double seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The click track: kClicks bursts of band 67's tone, 20 ms each, at known samples.
struct ClickTrack {
    std::string mp3;
    std::vector<long> onsets;    // samples (44100 Hz) where each click passes kOnsetLevel
    std::vector<long> showDelay; // samples from onset until an exact analyser shows it
};

bool makeClickTrack(const std::string& dir, ClickTrack& track) {
    double total = kFirstClick + kClicks * kClickSpacing + 1.0;
    std::vector<float> pcm(static_cast<size_t>(total * kRate), 0.0f);
    std::vector<long> known;
    for (int i = 0; i < kClicks; ++i) {
        long at = std::lround((kFirstClick + i * kClickSpacing) * kRate);
        known.push_back(at);
        for (long n = 0; n < static_cast<long>(kClickLength * kRate); ++n)
            pcm[static_cast<size_t>(at + n)] = static_cast<float>(
                0.8 * std::sin(2.0 * std::numbers::pi * canopy_test::bandHz(kBand) * n / kRate));
    }
    track.mp3 = canopy_test::makeMp3(dir, "click_track", kRate, 1, pcm);
    if (track.mp3.empty())
        return false;
    // The decoded track, as the layer decodes it, fixes where each click really
    // begins and how far past that an exact playhead must be before band 67 shows it.
    std::vector<float> mono;
    std::string error;
    if (!canopy::decodeMonoMix(track.mp3, mono, error)) {
        std::fprintf(stderr, "bench_av_sync: %s\n", error.c_str());
        return false;
    }
    float bands[canopy::kSpectrumBands];
    for (long at : known) {
        long onset = -1;
        for (long n = at - 600; n < at + 600 && onset < 0; ++n)
            if (n >= 0 && n < static_cast<long>(mono.size()) &&
                std::abs(mono[static_cast<size_t>(n)]) > kOnsetLevel)
                onset = n;
        long shown = -1;
        for (long p = at - 1024; p < at + 2048 && shown < 0; ++p) {
            canopy::spectrumAt(mono, p, bands);
            if (bands[kBand] > kShown)
                shown = p;
        }
        if (onset < 0 || shown < 0) {
            std::fprintf(stderr, "bench_av_sync: click at sample %ld not found offline\n", at);
            return false;
        }
        track.onsets.push_back(onset);
        track.showDelay.push_back(shown - onset);
    }
    return true;
}

// One output to measure: how to set the layer up, and whether the sound reaches
// the sink (the silent output is measured against the steady clock instead).
struct Output {
    const char* name;
    std::function<void(canopy::SoundPlayer&, canopy_test::ScopedEnv&)> setUp;
    bool reachesSink;
};

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

void measure(const Output& output, const ClickTrack& track,
             canopy_test::MonitorRecorder& recorder) {
    canopy_test::ScopedEnv env;
    canopy::SoundPlayer sound;
    output.setUp(sound, env);
    canopy::setSoundSystem(&sound);
    canopy::resetMusicState();
    recorder.clear();

    // Play as the program does, and poll the spectrum for band 67's rising edges.
    bool started = startMusic(track.mp3.c_str());
    Clock::time_point t0 = Clock::now(); // demo time 0, as the shell takes it
    std::vector<double> shown;
    double lastShown = -1e9;
    bool above = false;
    double length = kFirstClick + kClicks * kClickSpacing + 1.5;
    while (started && Clock::now() < t0 + std::chrono::duration<double>(length)) {
        const float* bands = musicSpectrum();
        double now = seconds(Clock::now());
        bool isAbove = bands && bands[kBand] > kShown;
        if (isAbove && !above && now - lastShown > kMatchWindow) {
            shown.push_back(now);
            lastShown = now;
        }
        above = isAbove;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopMusic();
    canopy::setSoundSystem(nullptr);
    canopy::setAudioVisualOffset(0.0);
    if (!started) {
        std::printf("%-8s startMusic failed\n", output.name);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the sink's tail

    // Where each click left: from the recording, or the steady clock from t0.
    std::vector<double> departures;
    if (output.reachesSink) {
        departures = recorder.onsets(kOnsetLevel);
    } else {
        for (long onset : track.onsets)
            departures.push_back(seconds(t0) + static_cast<double>(onset) / kRate);
    }
    if (departures.size() != track.onsets.size()) {
        std::printf("%-8s %zu clicks left the sink, %zu expected: not measured\n", output.name,
                    departures.size(), track.onsets.size());
        return;
    }
    std::vector<double> offsets, raw, magnitude, lateness;
    for (size_t i = 0; i < departures.size(); ++i) {
        lateness.push_back(
            (departures[i] - seconds(t0) - static_cast<double>(track.onsets[i]) / kRate) * 1000.0);
        double expected = departures[i] + static_cast<double>(track.showDelay[i]) / kRate;
        double best = 1e9;
        for (double s : shown)
            if (std::abs(s - expected) < std::abs(best - expected))
                best = s;
        if (std::abs(best - expected) > kMatchWindow)
            continue;
        offsets.push_back((best - expected) * 1000.0);
        raw.push_back((best - departures[i]) * 1000.0);
        magnitude.push_back(std::abs(offsets.back()));
    }
    if (offsets.empty()) {
        std::printf("%-8s no click shown within %.0f ms\n", output.name, kMatchWindow * 1000);
        return;
    }
    double median = percentile(offsets, 0.5);
    double p95 = percentile(magnitude, 0.95);
    std::printf("%-8s clicks %zu/%zu  offset median %+6.1f ms  p5 %+6.1f  p95 %+6.1f  "
                "95%% within ±%5.1f ms  (raw median %+6.1f ms; sound %+6.1f ms after demo "
                "time)  goal %s\n",
                output.name, offsets.size(), departures.size(), median, percentile(offsets, 0.05),
                percentile(offsets, 0.95), p95, percentile(raw, 0.5), percentile(lateness, 0.5),
                std::abs(median) <= 20.0 && p95 <= 40.0 ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    if (canopy_bench::askedForHelp(
            argc, argv,
            "usage: bench_av_sync\n"
            "Plays a click track through the music module on a private PulseAudio server's "
            "null sink and prints how far the spectrum's accents are from the sound, for the "
            "pulse, ALSA, SDL2 and silent outputs. Needs pulseaudio and lame; writes in a "
            "folder under TMPDIR.\n"))
        return 0;
    if (!canopy_test::PrivatePulseServer::installed()) {
        std::fprintf(stderr, "bench_av_sync: pulseaudio is not installed\n");
        return 1;
    }
    const canopy_bench::ScratchFolder scratch("bench_av_sync");
    if (scratch.path().empty()) {
        std::fprintf(stderr, "bench_av_sync: cannot make a folder under TMPDIR\n");
        return 1;
    }
    std::string dir = scratch.path();
    ClickTrack track;
    if (!makeClickTrack(dir, track)) {
        std::fprintf(stderr, "bench_av_sync: could not make the click track with lame\n");
        return 1;
    }
    std::string pulseDir = dir + "/av_sync_pulse";
    std::filesystem::create_directories(pulseDir);
    canopy_test::PrivatePulseServer server(pulseDir);
    if (!server.running()) {
        std::fprintf(stderr, "bench_av_sync: the private server did not start (see %s)\n",
                     server.log().c_str());
        return 1;
    }
    canopy_test::ScopedEnv env("PULSE_SERVER", server.server());
    canopy_test::MonitorRecorder recorder;
    std::string error;
    if (!recorder.start("null.monitor", error)) {
        std::fprintf(stderr, "bench_av_sync: cannot record the null sink's monitor: %s\n",
                     error.c_str());
        return 1;
    }
    {
        // A freshly started server holds its first playback stream back for about
        // two seconds; one warm-up stream keeps that out of the figures.
        canopy::SoundPlayer warmUp;
        warmUp.init(kRate, 32, 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        warmUp.close();
    }
    long delay = 0;
    for (long d : track.showDelay)
        delay += d;
    std::printf("%d clicks every %.1f s; band %d above %.2f; the analysis window's own delay "
                "%.1f ms on average (left out of the offsets)\n",
                kClicks, kClickSpacing, kBand, kShown,
                1000.0 * static_cast<double>(delay) / static_cast<double>(kClicks) / kRate);

    const Output outputs[] = {
        {"pulse", [](canopy::SoundPlayer&, canopy_test::ScopedEnv&) {}, true},
        {"alsa",
         [](canopy::SoundPlayer& sound, canopy_test::ScopedEnv&) {
             // ALSA's default device is its pulse plugin while the server answers.
             sound.setPulseAllowed(false);
         },
         true},
        {"sdl2",
         [](canopy::SoundPlayer& sound, canopy_test::ScopedEnv& e) {
             sound.setPulseAllowed(false);
             sound.setAlsaAllowed(false);
             e.set("SDL_AUDIODRIVER", "pulseaudio");
         },
         true},
        {"sdl2+60",
         [](canopy::SoundPlayer& sound, canopy_test::ScopedEnv& e) {
             // What --av-offset 60 gives a system whose latency nobody reports.
             sound.setPulseAllowed(false);
             sound.setAlsaAllowed(false);
             e.set("SDL_AUDIODRIVER", "pulseaudio");
             canopy::setAudioVisualOffset(0.060);
         },
         true},
        {"silent",
         [](canopy::SoundPlayer&, canopy_test::ScopedEnv& e) {
             // No server and no driver by that name: the layer falls back to its
             // silent output.
             e.set("PULSE_SERVER", "unix:/nonexistent/pulse");
             e.set("SDL_AUDIODRIVER", "none-such");
         },
         false},
    };
    for (const Output& output : outputs)
        measure(output, track, recorder);
    recorder.stop();
    return 0;
}
