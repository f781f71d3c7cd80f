// The real sound layer through a private PulseAudio server with a null sink,
// started by the test in a temporary folder: each output that reaches it (libpulse
// first, ALSA's pulse plugin when libpulse is not allowed, SDL2's own pulse driver
// when neither is) opens without a fallback, plays at real-time pace and the spectrum reads what
// plays; the libpulse output's playhead follows the server's reported latency, checked against the
// sink's monitor; a server that goes away hands over to the silent output.
#include "sound/sound_player.h"
#include "support/pulse_recorder.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>

using namespace canopy;
using canopy_test::PrivatePulseServer;
using canopy_test::ScopedEnv;
using Clock = std::chrono::steady_clock;

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A stereo tone on band 67 and a private server to play it through.
class PulseServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PrivatePulseServer::installed())
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh installs it)";
        dir = canopy_test::tempDir("pulse");
        auto tone = canopy_test::sineWave(canopy_test::bandHz(67), 0.5, 5.0, 44100);
        std::vector<float> stereo;
        for (float v : tone)
            stereo.insert(stereo.end(), {v, v});
        toneMp3 = canopy_test::makeMp3(dir, "tone", 44100, 2, stereo);
        ASSERT_FALSE(toneMp3.empty());
        server.emplace(dir);
        ASSERT_TRUE(server->running()) << "see " << server->log();
        env.set("PULSE_SERVER", server->server());
    }

    // Plays `mp3` with the analyser on; waits until the playhead passes 0.2 s (a
    // freshly started server takes a moment before it asks for sound).
    void playUntilHeard(SoundPlayer& sound, const std::string& mp3) {
        SoundStream* stream = sound.openStream(mp3.c_str(), 304, 0, 0);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(sound.playStream(kSoundAnyChannel, stream, nullptr, false), 0);
        sound.setUnitActive(sound.fftUnit(), true);
        Clock::time_point deadline = Clock::now() + std::chrono::seconds(8);
        while (sound.playheadSeconds() < 0.2 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(sound.playheadSeconds(), 0.2);
    }

    std::string dir;
    std::string toneMp3;
    std::optional<PrivatePulseServer> server;
    ScopedEnv env;
};

} // namespace

TEST_F(PulseServerTest, EachOutputPlaysAtRealTimeWithTheSpectrumOfWhatPlays) {
    for (SoundBackend backend : {SoundBackend::Pulse, SoundBackend::Alsa, SoundBackend::Sdl}) {
        SCOPED_TRACE(backend == SoundBackend::Pulse  ? "libpulse"
                     : backend == SoundBackend::Alsa ? "ALSA"
                                                     : "SDL2");
        ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
        SoundPlayer sound;
        // ALSA's default device is its pulse plugin while a server answers.
        if (backend != SoundBackend::Pulse) {
            ASSERT_TRUE(sound.setPulseAllowed(false));
        }
        if (backend == SoundBackend::Sdl) {
            ASSERT_TRUE(sound.setAlsaAllowed(false));
        }
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(sound.init(44100, 32, 0));
        // SDL2 alone cannot tell its latency, and says so once.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  backend == SoundBackend::Sdl
                      ? "canopy: sound through SDL2 (pulseaudio), which does not report its "
                        "latency: if the accents on screen lead or trail the sound, set "
                        "--av-offset MS\n"
                      : "");
        ASSERT_EQ(sound.backend(), backend);
        ASSERT_FALSE(sound.silent());

        playUntilHeard(sound, toneMp3);
        Clock::time_point t0 = Clock::now();
        double p0 = sound.playheadSeconds();
        // Read the spectrum as the frame loop would while the output's thread plays.
        float band67 = 0.0f;
        while (Clock::now() < t0 + std::chrono::seconds(2)) {
            band67 = sound.spectrum()[67];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        double p1 = sound.playheadSeconds();
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        // SDL2's playhead runs at most one request past SDL's last callback, so a late
        // wake-up of SDL's thread on a loaded machine holds it back; libpulse's runs
        // on through all that the server holds.
        double tolerance = backend == SoundBackend::Sdl ? 0.05 : 0.02;
        EXPECT_NEAR((p1 - p0) / wall, 1.0, tolerance)
            << "p0 " << p0 << " p1 " << p1 << " wall " << wall;
        EXPECT_NEAR(band67, 0.5, 0.05);
        // What the overlay is told: the output, and the latency pulse and ALSA report.
        SoundOutputReport out = sound.outputReport();
        if (backend == SoundBackend::Pulse || backend == SoundBackend::Alsa) {
            EXPECT_EQ(out.name, backend == SoundBackend::Pulse ? "pulse" : "ALSA");
            EXPECT_GT(out.latencySeconds, 0.0);
            EXPECT_LT(out.latencySeconds, 0.5);
        } else {
            EXPECT_EQ(out.name, "SDL2");
            EXPECT_EQ(out.latencySeconds, -1.0);
        }
        sound.close();
        EXPECT_EQ(sound.outputReport().name, "silent");
    }
}

// A second of latency wished: the server holds the sound that long before the
// sink plays it, and the spectrum must wait for it too. Assuming only one request
// in flight, as with SDL2, would show each click most of a second early.
TEST_F(PulseServerTest, SpectrumFollowsTheReportedLatencyToTheSink) {
    constexpr int kRate = 44100;
    const std::vector<double> clicks = {1.0, 1.6, 2.2, 2.8};
    std::vector<float> pcm(static_cast<size_t>(3.5 * kRate), 0.0f);
    for (double at : clicks)
        for (int n = 0; n < kRate / 50; ++n)
            pcm[static_cast<size_t>(at * kRate) + static_cast<size_t>(n)] = static_cast<float>(
                0.8 * std::sin(2.0 * std::numbers::pi * canopy_test::bandHz(67) * n / kRate));
    std::string mp3 = canopy_test::makeMp3(dir, "clicks", kRate, 1, pcm);
    ASSERT_FALSE(mp3.empty());

    canopy_test::MonitorRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.start("null.monitor", error)) << error;
    SoundPlayer sound;
    ASSERT_TRUE(sound.setBufferSize(1000));
    ASSERT_TRUE(sound.init(kRate, 32, 0));
    ASSERT_EQ(sound.backend(), SoundBackend::Pulse);
    SoundStream* stream = sound.openStream(mp3.c_str(), 304, 0, 0);
    ASSERT_NE(stream, nullptr);
    double started = steadySeconds();
    ASSERT_EQ(sound.playStream(kSoundAnyChannel, stream, nullptr, false), 0);
    sound.setUnitActive(sound.fftUnit(), true);

    // When band 67 first crosses the score's threshold for each click.
    std::vector<double> shown;
    bool above = false;
    while (steadySeconds() < started + 8.0 && shown.size() < clicks.size()) {
        double now = steadySeconds();
        bool isAbove = sound.spectrum()[67] > 0.1f;
        if (isAbove && !above)
            shown.push_back(now);
        above = isAbove;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> departed = recorder.onsets(0.2f);
    const double reported = sound.outputReport().latencySeconds;
    sound.close();
    recorder.stop();

    ASSERT_EQ(departed.size(), clicks.size());
    ASSERT_EQ(shown.size(), clicks.size());
    // The latency was real: the first click left well after its place in the music.
    EXPECT_GT(departed[0] - started - clicks[0], 0.4);
    EXPECT_GT(reported, 0.4) << "the overlay shows the latency the server reports";
    // The analyser needs about 7 ms of a click before band 67 passes 0.1; beyond
    // that, the spectrum and the sink agree within a few milliseconds.
    std::vector<double> offsets;
    for (size_t i = 0; i < clicks.size(); ++i)
        offsets.push_back(shown[i] - departed[i]);
    std::sort(offsets.begin(), offsets.end());
    double median = 0.5 * (offsets[1] + offsets[2]);
    EXPECT_GT(median, -0.015) << "picture early by " << -median * 1000 << " ms";
    EXPECT_LT(median, 0.030) << "picture late by " << median * 1000 << " ms";
}

TEST_F(PulseServerTest, AServerThatGoesAwayHandsOverToTheSilentOutput) {
    SoundPlayer sound;
    ASSERT_TRUE(sound.init(44100, 32, 0));
    ASSERT_EQ(sound.backend(), SoundBackend::Pulse);
    playUntilHeard(sound, toneMp3);

    server->stop();
    ::testing::internal::CaptureStderr();
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!sound.silent() && Clock::now() < deadline) {
        sound.spectrum();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(sound.silent());
    EXPECT_EQ(sound.backend(), SoundBackend::Silent);
    EXPECT_EQ(printed.rfind("canopy: sound is off: the sound server went away", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(sound.outputReport().name, "silent");

    // The music goes on at the steady clock's pace, and so do the accents.
    Clock::time_point t0 = Clock::now();
    double p0 = sound.playheadSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    double p1 = sound.playheadSeconds();
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_NEAR((p1 - p0) / wall, 1.0, 0.03);
    EXPECT_NEAR(sound.spectrum()[67], 0.5, 0.05);
    sound.close();
}

// Muted, nothing reaches the sink while the playhead and the spectrum go on as
// before; unmuted, the tone is heard again from where the playhead is.
TEST_F(PulseServerTest, MutedTheSinkIsSilentAndTheSpectrumGoesOn) {
    canopy_test::MonitorRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.start("null.monitor", error)) << error;
    SoundPlayer sound;
    ASSERT_TRUE(sound.init(44100, 32, 0));
    ASSERT_EQ(sound.backend(), SoundBackend::Pulse);
    playUntilHeard(sound, toneMp3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_TRUE(sound.setMuted(true));
    const double mutedAt = sound.playheadSeconds();
    float band67 = 0.0f;
    for (int i = 0; i < 100; ++i) { // a second
        band67 = std::max(band67, sound.spectrum()[67]);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NEAR(band67, 0.5, 0.05) << "the analyser still hears the music";
    EXPECT_GT(sound.playheadSeconds() - mutedAt, 0.8) << "the playhead goes on";
    ASSERT_TRUE(sound.setMuted(false));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::vector<double> onsets = recorder.onsets(0.2f);
    sound.close();
    recorder.stop();
    // The tone began once, stopped for the mute, and began again.
    EXPECT_EQ(onsets.size(), 2u);
}
