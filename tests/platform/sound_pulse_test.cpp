// The real sound layer through a private PulseAudio server with a null sink,
// started by the test in a temporary folder: the output opens (no fallback) and
// the playhead advances at real-time pace and the spectrum reads what plays.
#include "platform/sound_sdl.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace canopy;
using Clock = std::chrono::steady_clock;

using canopy_test::PrivatePulseServer;
using canopy_test::ScopedEnv;

TEST(SoundPulse, PlayheadAdvancesAtRealTimeThroughAPrivateServer) {
    if (!PrivatePulseServer::installed())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh installs it)";
    std::string dir = canopy_test::tempDir("pulse");
    auto tone = canopy_test::sineWave(canopy_test::bandHz(67), 0.5, 5.0, 44100);
    std::vector<float> stereo;
    for (float v : tone)
        stereo.insert(stereo.end(), {v, v});
    std::string mp3 = canopy_test::makeMp3(dir, "tone", 44100, 2, stereo);
    ASSERT_FALSE(mp3.empty());

    PrivatePulseServer server(dir);
    ASSERT_TRUE(server.running()) << "see " << server.log();
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "pulseaudio");
    env.set("PULSE_SERVER", server.server());

    SdlSoundSystem sound;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(sound.init(44100, 32, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(sound.silent());

    SoundStream* stream = sound.openStream(mp3.c_str(), 304, 0, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(sound.playStream(kSoundAnyChannel, stream, nullptr, false), 0);
    sound.setUnitActive(sound.fftUnit(), true);
    // A freshly started server takes a moment before it asks for sound; until
    // then nothing is heard and the playhead rightly stays at 0.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(8);
    while (sound.playheadSeconds() < 0.2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Clock::time_point t0 = Clock::now();
    double p0 = sound.playheadSeconds();
    // Read the spectrum as the frame loop would while SDL's thread plays.
    float band67 = 0.0f;
    while (Clock::now() < t0 + std::chrono::seconds(2)) {
        band67 = sound.spectrum()[67];
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double p1 = sound.playheadSeconds();
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_GT(p0, 0.0);
    EXPECT_NEAR((p1 - p0) / wall, 1.0, 0.02) << "p0 " << p0 << " p1 " << p1 << " wall " << wall;
    EXPECT_NEAR(band67, 0.5, 0.05);
    sound.close();
}
