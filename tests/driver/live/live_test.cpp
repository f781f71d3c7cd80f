// The controls while watching, through the shell and the real score on a small
// data set, the clock pinned and the sound layer a recording fake: pause holds
// the picture, the clock and the music's sample; a seek is a fresh --start at
// that time; the loop restarts each pass; keys seek by their steps; F12 saves
// the frame beside the program, never into the data folder, without the
// overlay, and Shift+F12 the window as shown, overlay included; `?` brings the
// key list onto the overlay.
#include "audio/audio_analysis.h"
#include "driver/live/key_list.h"
#include "driver/live/keys.h"
#include "driver/live/notice.h"
#include "driver/live/overlay.h"
#include "driver/live/screenshot.h"
#include "driver/live/shell.h"
#include "driver/live/transport.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/schedule.h"
#include "effects/ambient.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/noise.h"
#include "facts/cues.h"
#include "facts/data_files.h"
#include "graphics/font.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "sound/sound_in_use.h"
#include "support/effect_fixture.h"
#include "support/gl_context.h"
#include "support/recording_sound.h"
#include "support/run_program.h"
#include "support/scripted_spectrum.h"
#include "support/state_guard.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace canopy_test;

namespace {

constexpr std::uint32_t kLiveSeed = 4321;
constexpr double kStep = 1.0 / 64; // seconds a frame; dyadic, so every clock sum is exact

float liveBands[512];

// An accent on band 67 for the first 0.1 s of every half second (the discs,
// shadows, flash and the ambient morph), band 72 now and then, no grain.
const float* liveSpectrum() {
    float t = static_cast<float>(canopy::demoTime());
    float phase = std::fmod(t, 0.5f);
    std::fill(std::begin(liveBands), std::end(liveBands), 0.0f);
    liveBands[67] = phase < 0.1f ? 0.3f : 0.02f;
    liveBands[72] = std::fmod(t, 1.5f) < 0.05f ? 0.2f : 0.0f;
    return liveBands;
}

// What the next shell draws for a frame; empty: the score.
std::function<void(float t, float dt)> shellFrame;
// The next shell reads the music's own spectrum (musicSpectrum) instead of liveSpectrum.
bool shellHearsMusic = false;
// The next shell runs under --safe.
bool shellSafe = false;

// Under Xvfb a connection opened right after the previous one closed is now
// and then refused; a short pause and another try get through.
bool openShell(double start) {
    canopy::ShellOptions options;
    options.display.windowed = true;
    options.seeded = true;
    options.seed = kLiveSeed;
    options.startTime = start;
    options.safe = shellSafe;
    if (!shellHearsMusic)
        options.score.spectrum = canopy_test::scriptedSource(liveSpectrum);
    options.score.clock = canopy::manualClock;
    options.shell.frame = shellFrame;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (initDemo(options))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void press(int key) {
    canopy::keyCallback(canopy::demoWindow(), key, 0, GLFW_PRESS, 0);
}

std::vector<std::string> listFolder(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(e.path().string() + " " +
                        std::to_string(e.is_regular_file() ? e.file_size() : 0) + " " +
                        std::to_string(e.last_write_time().time_since_epoch().count()));
    std::sort(names.begin(), names.end());
    return names;
}

struct Shot {
    std::string name; // file name, "" when none was written
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows top first
};

// One live run: the fixture data as the working directory (as after the command
// line's chdir), the fake sound layer, screenshots into a folder of their own.
class LiveRun {
  public:
    explicit LiveRun(const std::string& dataRoot, const std::string& shots)
        : cd_(dataRoot), shots_(shots) {
        canopy::setSoundSystem(&sound);
    }
    ~LiveRun() {
        if (canopy::demoWindow())
            shutdownDemo();
        shellFrame = nullptr;
        shellHearsMusic = false;
        shellSafe = false;
    }

    bool open(double start, double clock) {
        canopy::setManualClock(clock);
        if (!openShell(start))
            return false;
        canopy::setShotFolders(shots_, std::filesystem::current_path().string());
        return true;
    }

    // One frame with the clock at `clock` (underlying seconds).
    void frame(double clock) {
        canopy::setManualClock(clock);
        drawFrame();
    }

    // One frame with F12 (or another key) pressed before it: what it saved.
    Shot shot(double clock, int mods = 0) {
        auto before = listFolder(shots_);
        canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_F12, 0, GLFW_PRESS, mods);
        frame(clock);
        Shot s;
        for (const auto& e : std::filesystem::directory_iterator(shots_)) {
            std::string line = e.path().string() + " " + std::to_string(e.file_size()) + " " +
                               std::to_string(e.last_write_time().time_since_epoch().count());
            if (std::find(before.begin(), before.end(), line) == before.end())
                s.name = e.path().filename().string();
        }
        if (!s.name.empty()) {
            EXPECT_TRUE(readPngRgba(shots_ + "/" + s.name, s.width, s.height, s.rgba));
        }
        return s;
    }

    std::vector<std::string> callsSince(size_t from) const {
        return {sound.calls.begin() + static_cast<long>(std::min(from, sound.calls.size())),
                sound.calls.end()};
    }

    RecordingSound sound;

  private:
    StateGuard guard_;
    WorkingDirectory cd_;
    std::string shots_;
};

class Live : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dataRoot = makeFixtureData("live"); }
    static std::string dataRoot;
};

std::string Live::dataRoot;

int differingPixels(const Shot& a, const Shot& b) {
    if (a.rgba.size() != b.rgba.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        n += !std::equal(a.rgba.begin() + i, a.rgba.begin() + i + 3, b.rgba.begin() + i);
    return n;
}

} // namespace

TEST_F(Live, PauseHoldsThePictureTheClockAndTheMusicSample) {
    LiveRun run(dataRoot, tempDir("live-pause"));
    ASSERT_TRUE(run.open(3.0, 10.0));
    double clock = 10.0;
    for (int i = 0; i < 16; ++i)
        run.frame(clock += kStep);
    ASSERT_TRUE(scoreAmbient.morphing) << "the accent at 3 s has the ambient layer moving";

    size_t callsBefore = run.sound.calls.size();
    press(GLFW_KEY_SPACE);
    run.frame(clock += kStep); // the pause begins here: t = 3.265625
    float flashAge = effectClock() - scoreFlash.startTime;
    Shot first = run.shot(clock + 0.5);
    Shot second = run.shot(clock + 1.25);
    EXPECT_EQ(first.name, "canopy-003.27.png");
    EXPECT_EQ(second.name, "canopy-003.27-1.png") << "the demo time stood still";
    ASSERT_EQ(first.width, 800);
    ASSERT_EQ(first.height, 600);
    EXPECT_EQ(differingPixels(first, second), 0);
    EXPECT_EQ(effectClock() - scoreFlash.startTime, flashAge);
    EXPECT_EQ(run.callsSince(callsBefore), std::vector<std::string>{"setPaused(3,true)"});

    // Resumed 2 s of wall time later: the music goes on from the sample it held
    // (no reopening, no seek) and the demo time from where it stood, the first
    // frame at the very moment of the pause.
    callsBefore = run.sound.calls.size();
    clock += 2.0;
    press(GLFW_KEY_SPACE);
    Shot resumed = run.shot(clock += kStep);
    EXPECT_EQ(run.callsSince(callsBefore), std::vector<std::string>{"setPaused(3,false)"});
    EXPECT_EQ(resumed.name, "canopy-003.27-2.png");
    EXPECT_EQ(effectClock() - scoreFlash.startTime, flashAge);
    Shot later = run.shot(clock += 0.25);
    EXPECT_EQ(later.name, "canopy-003.52.png");
    EXPECT_GT(differingPixels(first, later), 1000) << "the picture moves again";
}

// Draws the same frames of the score from demo time 40 after `lead` frames that
// took it somewhere else; returns their screenshots and the music's calls.
struct SeekResult {
    std::vector<Shot> shots;
    std::vector<std::string> musicCalls;
    std::uint32_t generator = 0;
    float spriteX = 0;
};

SeekResult runFrom40(const std::string& dataRoot, const std::string& shots, bool seek) {
    SeekResult r;
    LiveRun run(dataRoot, shots);
    double clock = 0;
    if (!seek) {
        // A fresh --start 40; the first step is an ordinary one, as after a seek.
        clock = 20.0;
        lastFrameTime = static_cast<float>(clock - kStep);
        EXPECT_TRUE(run.open(40.0, clock));
    } else {
        // Into the credits first (a light background, every effect used), then back.
        clock = 48.0;
        EXPECT_TRUE(run.open(167.5, clock));
        for (int i = 0; i < 48; ++i)
            run.frame(clock += kStep);
        EXPECT_TRUE(creditsStarted);
        clock += kStep;
        size_t from = run.sound.calls.size();
        canopy::setManualClock(clock);
        canopy::seekDemo(40.0);
        r.musicCalls = run.callsSince(from);
    }
    if (!seek)
        r.musicCalls = run.sound.calls;
    for (int i = 0; i < 40; ++i) {
        if (i % 13 == 0)
            r.shots.push_back(run.shot(clock));
        else
            run.frame(clock);
        clock += kStep;
    }
    r.generator = canopy::randState();
    r.spriteX = scoreAmbient.sprites[2].x;
    return r;
}

TEST_F(Live, SeekIsAFreshStartAtThatTime) {
    SeekResult fresh = runFrom40(dataRoot, tempDir("live-fresh"), false);
    SeekResult seeked = runFrom40(dataRoot, tempDir("live-seeked"), true);

    ASSERT_EQ(fresh.shots.size(), seeked.shots.size());
    for (size_t i = 0; i < fresh.shots.size(); ++i) {
        SCOPED_TRACE(fresh.shots[i].name);
        EXPECT_EQ(fresh.shots[i].name, seeked.shots[i].name);
        EXPECT_EQ(differingPixels(fresh.shots[i], seeked.shots[i]), 0);
    }
    EXPECT_EQ(fresh.shots[0].name, "canopy-040.00.png");
    EXPECT_EQ(fresh.generator, seeked.generator);
    EXPECT_EQ(fresh.spriteX, seeked.spriteX);

    // The music from the same sample: the seek reopens the stream and positions it
    // exactly as startMusic does for --start.
    auto open = std::find(fresh.musicCalls.begin(), fresh.musicCalls.end(),
                          "openStream(kq_-_lume(fin).mp3,304,0,0)");
    ASSERT_NE(open, fresh.musicCalls.end());
    std::vector<std::string> started(open, open + 4);
    std::vector<std::string> expected{"closeStream(stream)"};
    expected.insert(expected.end(), started.begin(), started.end());
    EXPECT_EQ(seeked.musicCalls, expected);
    EXPECT_EQ(started[1], "seekStream(stream,40.000000)");
}

TEST_F(Live, LoopRestartsEveryPassAtItsStart) {
    LiveRun run(dataRoot, tempDir("live-loop"));
    static std::vector<float> times;
    static std::vector<float> spriteAtStart;
    times.clear();
    spriteAtStart.clear();
    shellFrame = [](float t, float dt) {
        times.push_back(t);
        runSchedule(t, dt);
        if (t == 50.0f)
            spriteAtStart.push_back(scoreAmbient.sprites[1].x);
    };
    canopy::setDemoLoop(50.0, 50.75);
    ASSERT_TRUE(run.open(50.0, 8.0));
    double clock = 8.0;
    lastFrameTime = static_cast<float>(clock - kStep);
    for (int i = 0; i < 150; ++i)
        run.frame(clock + i * kStep);

    ASSERT_EQ(times.size(), 150u);
    EXPECT_EQ(*std::max_element(times.begin(), times.end()), 50.75f);
    EXPECT_EQ(*std::min_element(times.begin(), times.end()), 50.0f);
    // 49 frames a pass: 50 to 50.75 inclusive; the next frame is the new pass's first.
    int passes = static_cast<int>(std::count(times.begin(), times.end(), 50.0f));
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(times[48], 50.75f);
    EXPECT_EQ(times[49], 50.0f);
    // Each pass is the first one over again, and the music starts over with it.
    ASSERT_EQ(spriteAtStart.size(), 4u);
    for (float x : spriteAtStart)
        EXPECT_EQ(x, spriteAtStart[0]);
    EXPECT_EQ(
        std::count(run.sound.calls.begin(), run.sound.calls.end(), "seekStream(stream,50.000000)"),
        4);
}

TEST_F(Live, KeysSeekByTheirStepsWithinTheScore) {
    struct Case {
        double start;
        int key;
        float expected; // demo time of the next frame; -1: the presentation ends
    } cases[] = {
        {50, GLFW_KEY_RIGHT, 55},      {50, GLFW_KEY_LEFT, 45},    {50, GLFW_KEY_PAGE_DOWN, 80},
        {50, GLFW_KEY_PAGE_UP, 20},    {3, GLFW_KEY_LEFT, 0},      {20, GLFW_KEY_PAGE_UP, 0},
        {120, GLFW_KEY_HOME, 0},       {170, GLFW_KEY_RIGHT, 175}, {175, GLFW_KEY_RIGHT, -1},
        {160, GLFW_KEY_PAGE_DOWN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " key " << c.key);
        LiveRun run(dataRoot, tempDir("live-keys"));
        static float seen = -1;
        shellFrame = [](float t, float dt) {
            seen = t;
            runSchedule(t, dt);
        };
        ASSERT_TRUE(run.open(c.start, 10.0));
        run.frame(10.0);
        press(c.key);
        running = true;
        run.frame(10.0);
        if (c.expected < 0) {
            EXPECT_FALSE(running) << "a seek past the end ends it, as the score's end does";
        } else {
            EXPECT_TRUE(running);
            EXPECT_EQ(seen, c.expected);
        }
    }
}

TEST_F(Live, ScreenshotGoesBesideTheProgramAndNeverIntoTheData) {
    std::string launch = tempDir("live-launch");
    LiveRun run(dataRoot, launch);
    // A known picture: red left half, blue right half, a green square top left.
    shellFrame = [](float, float) {
        glClear(GL_COLOR_BUFFER_BIT);
        fillRect(-4, -3, 0, 3, 1, 0, 0);
        fillRect(0, -3, 4, 3, 0, 0, 1);
        fillRect(-4, 2, -3, 3, 0, 1, 0);
    };
    ASSERT_TRUE(run.open(93.45, 10.0));
    auto dataBefore = listFolder(dataRoot);
    Shot s = run.shot(10.0);
    EXPECT_EQ(s.name, "canopy-093.45.png");
    ASSERT_EQ(s.width, 800);
    ASSERT_EQ(s.height, 600);
    auto px = [&s](int x, int yFromTop) {
        const std::uint8_t* p = &s.rgba[(static_cast<size_t>(yFromTop) * 800 + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_RGB_NEAR(px(200, 300), 255, 0, 0, 0);
    EXPECT_RGB_NEAR(px(600, 300), 0, 0, 255, 0);
    EXPECT_RGB_NEAR(px(20, 20), 0, 255, 0, 0);  // top left
    EXPECT_RGB_NEAR(px(20, 580), 255, 0, 0, 0); // bottom left
    EXPECT_EQ(std::filesystem::directory_iterator(launch)->path().filename(), s.name)
        << "one file, no temporary left behind";
    EXPECT_EQ(listFolder(dataRoot), dataBefore);

    // A window of another size shows the picture letterboxed; the screenshot is
    // that box scaled to 800 x 600.
    glfwSetWindowSize(canopy::demoWindow(), 1000, 750);
    canopy_test::waitForFramebufferSize(canopy::demoWindow(), 1000, 750);
    Shot scaled = run.shot(10.25);
    ASSERT_EQ(scaled.width, 800);
    ASSERT_EQ(scaled.height, 600);
    s = scaled;
    EXPECT_RGB_NEAR(px(200, 300), 255, 0, 0, 0);
    EXPECT_RGB_NEAR(px(600, 300), 0, 0, 255, 0);
    EXPECT_RGB_NEAR(px(20, 20), 0, 255, 0, 0);
    EXPECT_RGB_NEAR(px(20, 580), 255, 0, 0, 0);
    glfwSetWindowSize(canopy::demoWindow(), 800, 600);

    // Pointed at the data folder itself, it says so and writes nothing.
    canopy::setShotFolders(dataRoot, dataRoot);
    ::testing::internal::CaptureStderr();
    press(GLFW_KEY_F12);
    run.frame(10.5);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("never written into the data folder"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(listFolder(dataRoot), dataBefore);
}

TEST_F(Live, LoadDemoPlaysTheChosenMusic) {
    LiveRun run(dataRoot, tempDir("live-music"));
    canopy::setMusicFile("/elsewhere/other.mp3");
    ASSERT_TRUE(run.open(12.0, 10.0));
    EXPECT_NE(std::find(run.sound.calls.begin(), run.sound.calls.end(),
                        "openStream(/elsewhere/other.mp3,304,0,0)"),
              run.sound.calls.end());
    // A seek plays the same file again.
    run.sound.calls.clear();
    canopy::seekDemo(30.0);
    EXPECT_EQ(run.sound.calls.at(1), "openStream(/elsewhere/other.mp3,304,0,0)");
}

TEST_F(Live, DemoTimeBeginsWhenTheMusicIsFirstHeard) {
    // Before each frame the sound layer says how much of the music has been heard;
    // each frame's demo time follows. Started at 40 s with the clock at 8 s.
    struct Frame {
        double clock; // underlying seconds
        double heard; // what the layer says: -1 cannot tell, 0 not yet heard
        float t;      // the frame's demo time
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"held until the first sample is heard, then anchored to it",
         {{8.0 + kStep, 0.0, 40.0f},
          {8.0 + 2 * kStep, 0.0, 40.0f},
          {8.0 + 3 * kStep, kStep / 2, 40.0f + kStep / 2},
          {8.0 + 4 * kStep, 99.0, 40.0f + kStep * 1.5f}}},
        {"a layer that cannot tell: the clock from the start",
         {{8.0 + kStep, -1.0, 40.0f + kStep}, {8.0 + 2 * kStep, 0.0, 40.0f + 2 * kStep}}},
        {"no sound within the wait: on from where it was held",
         {{8.5, 0.0, 40.0f}, {9.0 + kStep, 0.0, 40.5f + kStep}, {9.5, 0.25, 41.0f}}},
    };
    static std::vector<float> times;
    auto keepTimes = [](float t, float dt) {
        times.push_back(t);
        runSchedule(t, dt);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveRun run(dataRoot, tempDir("live-heard"));
        shellFrame = keepTimes; // each run's end clears it
        times.clear();
        run.sound.heard = 0.0;
        ASSERT_TRUE(run.open(40.0, 8.0));
        std::vector<float> expected;
        for (const Frame& f : c.frames) {
            run.sound.heard = f.heard;
            run.frame(f.clock);
            expected.push_back(f.t);
        }
        EXPECT_EQ(times, expected);
    }

    // A seek starts the music over, and the demo time waits for it again.
    LiveRun run(dataRoot, tempDir("live-heard-seek"));
    shellFrame = keepTimes;
    times.clear();
    run.sound.heard = 0.125;
    ASSERT_TRUE(run.open(40.0, 8.0));
    run.frame(8.0 + kStep);
    press(GLFW_KEY_RIGHT);
    run.sound.heard = 0.0;
    run.frame(8.0 + 2 * kStep);
    run.frame(8.0 + 3 * kStep);
    run.sound.heard = kStep;
    run.frame(8.0 + 4 * kStep);
    // Right seeks 5 s from the demo time when the key is read: 40.125 + one step.
    const float seekTo = 45.125f + kStep;
    EXPECT_EQ(times, (std::vector<float>{40.125f, seekTo, seekTo, seekTo + kStep}));
}

TEST_F(Live, AwayFromRealSpeedTheDemoTimeWaitsForNoSound) {
    // At half speed the music is held silent, so a seek there waits for nothing;
    // back at real speed the music starts again from the playhead, and the demo
    // time waits for it to be heard, as after a seek.
    static std::vector<float> times;
    shellFrame = [](float t, float dt) {
        times.push_back(t);
        runSchedule(t, dt);
    };
    times.clear();
    LiveRun run(dataRoot, tempDir("live-heard-speed"));
    run.sound.heard = 0.125;
    ASSERT_TRUE(run.open(40.0, 8.0));
    run.frame(8.0 + kStep); // anchored to what was heard: 40.125
    press(GLFW_KEY_LEFT_BRACKET);
    run.frame(8.0 + 2 * kStep);
    press(GLFW_KEY_RIGHT);
    run.sound.heard = 0.0; // the restarted stream is held: nothing is heard
    run.frame(8.0 + 3 * kStep);
    run.frame(8.0 + 4 * kStep);
    run.frame(8.0 + 5 * kStep);
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[0], 40.125f);
    EXPECT_EQ(times[1] - times[0], kStep) << "the clock up to the key runs at the old speed";
    EXPECT_GT(times[2], 45.0f) << "the seek";
    for (size_t i = 3; i < 5; ++i)
        EXPECT_EQ(times[i] - times[i - 1], kStep / 2) << "no wait for a held stream, frame " << i;

    press(GLFW_KEY_BACKSPACE);
    run.frame(8.0 + 6 * kStep);
    run.frame(8.0 + 7 * kStep);
    run.sound.heard = kStep;
    run.frame(8.0 + 8 * kStep);
    ASSERT_EQ(times.size(), 8u);
    const float resumed = times[5];
    EXPECT_NEAR(resumed, times[4] + kStep / 2, 1e-4) << "no jump back to the seek's time";
    EXPECT_EQ(times[6], resumed) << "held until the music is heard again";
    EXPECT_EQ(times[7], resumed + static_cast<float>(kStep)) << "then anchored to it";
}

namespace {

constexpr double kSpeedStep = 1.0 / 32; // clock seconds a frame; few frames, all dyadic

// The staged soundtrack, absolute, for the runs that read the music's spectrum.
std::string stagedMusic() {
    return canopy_test::binDir() + "/" + canopy::files::kMusic;
}

// Demo times at which the accent band rises over its level, over `span` demo
// seconds from `from`, at `speed`: the spectrum read as the score reads it,
// frames kSpeedStep of the clock apart.
std::vector<float> accentOnsets(const std::string& dataRoot, double from, double span, double speed,
                                std::vector<std::string>& musicCalls) {
    LiveRun run(dataRoot, tempDir("live-speed"));
    canopy::setMusicFile(stagedMusic());
    shellHearsMusic = true;
    static std::vector<std::pair<float, bool>> seen;
    seen.clear();
    shellFrame = [](float t, float) {
        const float* bands = musicSpectrum();
        seen.push_back(
            {t, bands && bands[canopy::score::kAccent.band] > canopy::score::kAccent.level});
    };
    double clock = 10.0;
    EXPECT_TRUE(run.open(from, clock));
    const size_t callsBefore = run.sound.calls.size();
    for (double s = 1.0; s < speed; s *= 2)
        press(GLFW_KEY_RIGHT_BRACKET);
    for (double s = 1.0; s > speed; s /= 2)
        press(GLFW_KEY_LEFT_BRACKET);
    run.frame(clock);
    EXPECT_EQ(canopy::demoSpeed(), speed);
    while (seen.back().first < from + span)
        run.frame(clock += kSpeedStep);
    musicCalls = run.callsSince(callsBefore);
    std::vector<float> onsets;
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].first - seen[i - 1].first, speed * kSpeedStep, 1e-4)
            << "the demo time runs at the speed";
        if (seen[i].second && !seen[i - 1].second)
            onsets.push_back(seen[i].first);
    }
    return onsets;
}

} // namespace

// At half and double speed the accents land on the demo times they land on at
// real time, where the live analyser hears the music in step with the picture
// (as a recording's analyser does: the decoded file at each frame's time); the
// sound is held meanwhile, and plays again from the playhead at real time.
TEST_F(Live, SpeedKeepsTheAccentsOnTheirDemoTimes) {
    constexpr double kFrom = 105.0, kSpan = 5.0; // a busy stretch of the stand-in music
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(stagedMusic(), mono, error,
                                      std::lround((kFrom + kSpan + 1) * canopy::kAnalysisRate)))
        << error;
    float bands[canopy::kSpectrumBands];
    std::vector<float> realTime;
    bool was = false;
    for (double t = kFrom; t < kFrom + kSpan; t += kSpeedStep) {
        canopy::spectrumAt(mono, std::lround(t * canopy::kAnalysisRate), bands);
        const bool lit = bands[canopy::score::kAccent.band] > canopy::score::kAccent.level;
        if (lit && !was && t > kFrom)
            realTime.push_back(static_cast<float>(t));
        was = lit;
    }
    ASSERT_GE(realTime.size(), 3u) << "the span holds accents to compare";

    for (double speed : {0.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        std::vector<std::string> calls;
        const std::vector<float> onsets = accentOnsets(dataRoot, kFrom, kSpan, speed, calls);
        ASSERT_EQ(onsets.size(), realTime.size());
        // Each within one frame's step of demo time of its real-time frame.
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR(onsets[i], realTime[i], std::max(speed, 1.0) * kSpeedStep + 1e-4) << i;
        EXPECT_EQ(calls, std::vector<std::string>{"setPaused(3,true)"}) << "the sound is held";
    }

    // Back to real time: the stream plays again from the playhead, not paused.
    LiveRun run(dataRoot, tempDir("live-speed-back"));
    canopy::setMusicFile(stagedMusic());
    ASSERT_TRUE(run.open(60.0, 10.0));
    press(GLFW_KEY_RIGHT_BRACKET);
    run.frame(10.0);
    run.frame(10.5); // 1 s of demo time at double speed
    const size_t before = run.sound.calls.size();
    press(GLFW_KEY_BACKSPACE);
    run.frame(10.5);
    EXPECT_EQ(canopy::demoSpeed(), 1.0);
    const std::vector<std::string> back = run.callsSince(before);
    EXPECT_NE(std::find(back.begin(), back.end(), "seekStream(stream,61.000000)"), back.end());
    EXPECT_EQ(back.back(), "setPaused(3,false)");
    // The speed stays within 1/4 and 2.
    for (int i = 0; i < 5; ++i)
        press(GLFW_KEY_LEFT_BRACKET);
    run.frame(10.5);
    EXPECT_EQ(canopy::demoSpeed(), canopy::kSlowestSpeed);
    for (int i = 0; i < 5; ++i)
        press(GLFW_KEY_RIGHT_BRACKET);
    run.frame(10.5);
    EXPECT_EQ(canopy::demoSpeed(), canopy::kFastestSpeed);
}

// m silences the sound and the spectrum goes on; q ends like Escape; a seek,
// a step, a speed change or a mute shows the small line for a second while the
// overlay is off, and --until ends the run past its time.
TEST_F(Live, MuteQuitNoticeAndUntil) {
    LiveRun run(dataRoot, tempDir("live-mute"));
    ASSERT_TRUE(run.open(20.0, 10.0));
    run.frame(10.0);
    size_t before = run.sound.calls.size();
    press(GLFW_KEY_M);
    run.frame(10.25);
    EXPECT_TRUE(canopy::demoMuted());
    EXPECT_EQ(run.callsSince(before), std::vector<std::string>{"setMuted(true)"});
    EXPECT_TRUE(canopy::noticeShown(10.25));
    EXPECT_TRUE(canopy::noticeShown(11.24));
    EXPECT_FALSE(canopy::noticeShown(11.25)) << "a second, then gone";
    EXPECT_EQ(canopy::noticeText(20.25, 1.0, true), "00:20.25  muted");
    EXPECT_EQ(canopy::noticeText(83.45, 0.5, false), "01:23.45  speed 0.5");
    press(GLFW_KEY_M);
    run.frame(12.0);
    EXPECT_FALSE(canopy::demoMuted());
    EXPECT_EQ(run.sound.calls.back(), "setMuted(false)");

    // The line on the window: text over a dark strip in its top-left corner,
    // nothing there once the second is over or while the overlay shows.
    int width = 0, height = 0;
    glfwGetFramebufferSize(canopy::demoWindow(), &width, &height);
    auto corner = [&](double t) {
        canopy::presentPicture();
        canopy::drawNotice(t, width, height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<std::uint8_t> px(static_cast<size_t>(200) * 40 * 4);
        glReadPixels(0, height - 40, 200, 40, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    };
    auto count = [](const std::vector<std::uint8_t>& px, bool bright) {
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            n += bright ? px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200
                        : px[i] < 20 && px[i + 1] < 20 && px[i + 2] < 20;
        return n;
    };
    canopy::setManualClock(12.5);
    const auto shown = corner(22.5);
    {
        // The whole window with the line, for a person to look at.
        std::vector<std::uint8_t> window(static_cast<size_t>(width) * height * 3);
        canopy::presentPicture();
        canopy::drawNotice(22.5, width, height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, window.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<std::uint8_t> topFirst(window.size());
        const size_t row = static_cast<size_t>(width) * 3;
        for (int y = 0; y < height; ++y)
            std::copy_n(window.begin() + static_cast<long>(y * row), row,
                        topFirst.begin() + static_cast<long>((height - 1 - y) * row));
        writePng(tempDir("live-notice") + "/window.png", width, height, 3, topFirst);
    }
    canopy::showOverlay(true);
    const auto underOverlay = corner(22.5);
    canopy::showOverlay(false);
    canopy::setManualClock(13.5);
    const auto gone = corner(23.5);
    EXPECT_EQ(gone, underOverlay) << "drawn only while due, and never over the overlay";
    EXPECT_GT(count(shown, false), count(gone, false) + 300) << "its dark strip";
    EXPECT_GT(count(shown, true), 50) << "the text";
    EXPECT_NE(shown, gone);

    // q
    EXPECT_FALSE(canopy::escapeWasPressed());
    canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_Q, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(canopy::escapeWasPressed());

    // --until: the frame past it is the last.
    running = true;
    canopy::setDemoUntil(25.0);
    run.frame(14.0); // 24 s
    EXPECT_TRUE(running);
    run.frame(15.0); // 25 s: not past it
    EXPECT_TRUE(running);
    run.frame(15.0 + kStep);
    EXPECT_FALSE(running);
}

// A --safe run says "safe mode" on the window for its first second, drawn as
// the notice line is; a run without --safe starts with no line, and a seek in
// a safe run shows the time again.
TEST_F(Live, ASafeRunSaysSoForItsFirstSecond) {
    auto brightInCorner = [] {
        int width = 0, height = 0;
        glfwGetFramebufferSize(canopy::demoWindow(), &width, &height);
        canopy::presentPicture();
        canopy::drawNotice(canopy::demoTime(), width, height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<std::uint8_t> px(static_cast<size_t>(200) * 40 * 4);
        glReadPixels(0, height - 40, 200, 40, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            n += px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200;
        return n;
    };
    for (bool safe : {true, false}) {
        SCOPED_TRACE(safe ? "--safe" : "without --safe");
        shellSafe = safe;
        LiveRun run(dataRoot, tempDir("live-safe"));
        ASSERT_TRUE(run.open(40.0, 10.0));
        run.frame(10.0);
        EXPECT_EQ(canopy::noticeShown(10.0), safe);
        EXPECT_EQ(canopy::noticeShown(10.99), safe);
        EXPECT_FALSE(canopy::noticeShown(11.0)) << "a second, then gone";
        if (safe) {
            EXPECT_EQ(canopy::noticeLine(40.0), "safe mode");
        }
        canopy::setManualClock(10.5);
        const int shown = brightInCorner();
        canopy::setManualClock(11.5);
        const int gone = brightInCorner();
        if (safe) {
            EXPECT_GT(shown, gone + 50) << "the text";
        } else {
            EXPECT_EQ(shown, gone);
        }
        if (safe) {
            press(GLFW_KEY_RIGHT);
            run.frame(12.0);
            EXPECT_TRUE(canopy::noticeShown(12.0));
            EXPECT_EQ(canopy::noticeLine(canopy::demoTime()).find("safe"), std::string::npos);
        }
    }
}

TEST_F(Live, F12SavesThePictureWithoutTheOverlayAndShiftF12TheWindowWithIt) {
    // The fixture data with the stand-in font, whose glyphs a viewer would read.
    std::string root = makeFixtureData("live-overlay");
    const char* bin = std::getenv("CANOPY_BIN_DIR");
    for (const char* file : {"font.png", "fontMetrics.data"})
        std::filesystem::copy_file(std::string(bin ? bin : "bin") + "/data/" + file,
                                   root + "/data/" + file,
                                   std::filesystem::copy_options::overwrite_existing);
    std::string launch = tempDir("live-overlay-shots");
    LiveRun run(root, launch);
    // A known picture: green, with a red square at its top-left corner.
    shellFrame = [](float, float) {
        glClear(GL_COLOR_BUFFER_BIT);
        fillRect(-4, -3, 4, 3, 0, 1, 0);
        fillRect(-4, 1, -2, 3, 1, 0, 0);
    };
    ASSERT_TRUE(run.open(20.0, 10.0));
    glfwSetWindowSize(canopy::demoWindow(), 1000, 750);
    ASSERT_TRUE(canopy_test::waitForFramebufferSize(canopy::demoWindow(), 1000, 750));
    canopy::showOverlay(true);
    run.frame(10.0);

    Shot picture = run.shot(10.25);
    ASSERT_EQ(picture.width, 800) << "the picture's own size";
    ASSERT_EQ(picture.height, 600);
    Shot window = run.shot(10.5, GLFW_MOD_SHIFT);
    ASSERT_EQ(window.width, 1000) << "the window's size";
    ASSERT_EQ(window.height, 750);
    EXPECT_NE(window.name, picture.name);

    auto px = [](const Shot& s, int x, int y) {
        const std::uint8_t* p = &s.rgba[(static_cast<size_t>(y) * s.width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // The picture is the score's alone: red top-left, green elsewhere, every pixel.
    int notPicture = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            Rgba p = px(picture, x, y);
            bool red = x < 200 && y < 200;
            notPicture += p.r != (red ? 255 : 0) || p.g != (red ? 0 : 255) || p.b != 0;
        }
    EXPECT_EQ(notPicture, 0) << "no overlay in F12's picture";

    // The window: the overlay's panel over its top-left corner, the scaled
    // picture as it is everywhere else.
    canopy::OverlayReadout r = canopy::readOverlay(20.5f);
    canopy::OverlayLayout l = canopy::layOutOverlay(r, canopy::overlayFont(1000, 750), 1000, 750);
    int overlayPixels = 0, pictureOutside = 0, outsideChecked = 0;
    for (int y = 0; y < 750; ++y)
        for (int x = 0; x < 1000; ++x) {
            Rgba p = px(window, x, y);
            bool red = x < 250 && y < 250;
            bool isPicture = std::abs(p.r - (red ? 255 : 0)) <= 2 &&
                             std::abs(p.g - (red ? 0 : 255)) <= 2 && p.b <= 2;
            bool inPanel = x >= l.panel.x && x < l.panel.x + l.panel.width && y >= l.panel.y &&
                           y < l.panel.y + l.panel.height;
            bool nearEdge = std::abs(x - 250) <= 1 || std::abs(y - 250) <= 1; // scaled edge
            if (inPanel)
                overlayPixels += !isPicture;
            else if (!nearEdge) {
                pictureOutside += isPicture;
                ++outsideChecked;
            }
        }
    EXPECT_EQ(pictureOutside, outsideChecked);
    EXPECT_GT(overlayPixels, static_cast<int>(l.panel.width * l.panel.height) / 2)
        << "the overlay is in Shift+F12's picture";
    EXPECT_EQ(l.textSize, static_cast<float>(canopy::overlayTextSize(1000, 750)))
        << "the text face at the window's size";
    glfwSetWindowSize(canopy::demoWindow(), 800, 600);
}

// Every row of the key table goes through the callbacks to its action: the rows
// that say so show the notice line for a second and the others do not, and the
// rows of Escape end the run as they are pressed. A row added to the table is
// pressed here too.
TEST_F(Live, EveryRowOfTheKeyTableActsThroughTheCallbacks) {
    LiveRun run(dataRoot, tempDir("live-every-key"));
    ASSERT_TRUE(run.open(50.0, 10.0));
    double clock = 10.0;
    run.frame(clock);
    for (const canopy::KeyRow& k : canopy::keyTable()) {
        if (k.action == canopy::KeyAction::Quit)
            continue;
        SCOPED_TRACE(k.name);
        ASSERT_FALSE(canopy::noticeShown(clock));
        if (k.key == 0)
            canopy::charCallback(canopy::demoWindow(), k.typed);
        else
            canopy::keyCallback(canopy::demoWindow(), k.key, 0, GLFW_PRESS, k.mods);
        running = true;
        run.frame(clock += 0.25);
        EXPECT_TRUE(running) << "the run goes on";
        EXPECT_EQ(canopy::noticeShown(clock), k.notice);
        run.frame(clock += 1.0);
    }
    EXPECT_FALSE(canopy::escapeWasPressed());
    for (const canopy::KeyRow& k : canopy::keyTable())
        if (k.action == canopy::KeyAction::Quit) {
            canopy::installKeys(canopy::demoWindow()); // Escape not yet seen
            EXPECT_FALSE(canopy::escapeWasPressed());
            canopy::keyCallback(canopy::demoWindow(), k.key, 0, GLFW_PRESS, k.mods);
            EXPECT_TRUE(canopy::escapeWasPressed()) << k.name;
        }
}

TEST_F(Live, QuestionMarkBringsTheKeyListOntoTheOverlay) {
    LiveRun run(dataRoot, tempDir("live-keylist"));
    ASSERT_TRUE(run.open(0.0, 10.0));
    ASSERT_FALSE(canopy::overlayShown());
    canopy::charCallback(canopy::demoWindow(), '?');
    run.frame(10.0);
    EXPECT_TRUE(canopy::overlayShown()) << "asking for the list shows the overlay";
    EXPECT_TRUE(canopy::readOverlay(0).keyList);
    canopy::charCallback(canopy::demoWindow(), '?');
    run.frame(10.1);
    EXPECT_FALSE(canopy::keyListShown());
    EXPECT_TRUE(canopy::overlayShown()) << "the overlay stays, with its readout";
    canopy::charCallback(canopy::demoWindow(), '?');
    press(GLFW_KEY_F1);
    run.frame(10.2);
    EXPECT_FALSE(canopy::overlayShown());
}
