// The real sound layer through a private PulseAudio server with a null sink,
// started by the test in a temporary folder: the output opens (no fallback) and
// the playhead advances at real-time pace and the spectrum reads what plays.
#include "platform/sound_sdl.h"
#include "support/scoped_env.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace canopy;
using Clock = std::chrono::steady_clock;

namespace {

// A pulseaudio process of the test's own, killed by its pid when done.
class PrivatePulseServer {
  public:
    explicit PrivatePulseServer(const std::string& dir) : socket_(dir + "/native") {
        std::string log = dir + "/pulseaudio.log";
        std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
        pid_ = fork();
        if (pid_ == 0) {
            int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            setenv("HOME", dir.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
            setenv("PULSE_STATE_PATH", dir.c_str(), 1);
            // Keep it off any session bus of the machine.
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--disallow-exit", "--system=false", "--use-pid-file=no", "-L",
                   "module-null-sink", "-L", protocol.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once the socket exists, or give up after 10 s.
        for (int i = 0; i < 200 && pid_ > 0 && !std::filesystem::exists(socket_); ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~PrivatePulseServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool running() const { return pid_ > 0 && std::filesystem::exists(socket_); }
    std::string server() const { return "unix:" + socket_; }

  private:
    std::string socket_;
    pid_t pid_ = -1;
};

bool havePulseaudio() {
    return std::system("command -v pulseaudio >/dev/null 2>&1") == 0;
}

using canopy_test::ScopedEnv;

} // namespace

TEST(SoundPulse, PlayheadAdvancesAtRealTimeThroughAPrivateServer) {
    if (!havePulseaudio())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh installs it)";
    std::string dir = canopy_test::tempDir("pulse");
    auto tone = canopy_test::sineWave(canopy_test::bandHz(67), 0.5, 5.0, 44100);
    std::vector<float> stereo;
    for (float v : tone)
        stereo.insert(stereo.end(), {v, v});
    std::string mp3 = canopy_test::makeMp3(dir, "tone", 44100, 2, stereo);
    ASSERT_FALSE(mp3.empty());

    PrivatePulseServer server(dir);
    ASSERT_TRUE(server.running()) << "see " << dir << "/pulseaudio.log";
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
