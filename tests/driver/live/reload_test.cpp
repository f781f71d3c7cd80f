// Data files saved while the score runs (--watch) and F5, through the shell and
// the real score on a copy of a small data folder, the clock pinned: a picture
// saved in place, renamed over, deleted and created, and cut in half shows at
// the next frame on the same texture, or the old one stays after one line; a
// curve and the model likewise; while paused the moment is drawn again exactly,
// with the new file; the music plays on from the same demo time with the new
// file's spectrum. A thousand reloads leave no GL name or file descriptor.
#include "audio/audio_analysis.h"
#include "driver/live/keys.h"
#include "driver/live/reload.h"
#include "driver/live/shell.h"
#include "driver/live/transport.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/reload_data.h"
#include "driver/score/schedule.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/fx_common.h"
#include "effects/tree.h"
#include "facts/data_files.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/file_watch.h"
#include "sound/sound_in_use.h"
#include "sound/sound_player.h"
#include "support/effect_fixture.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "support/recording_sound.h"
#include "support/run_program.h"
#include "support/scripted_spectrum.h"
#include "support/sound_test_mp3.h"
#include "support/state_guard.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace canopy_test;

namespace {

constexpr double kReloadStep = 1.0 / 64; // seconds a frame; dyadic, so clock sums are exact

// What the shell draws for a frame (empty: the score), and the demo time it drew.
std::function<void(float t, float dt)> reloadFrame;
float reloadSeenTime = -1;

const float* reloadSilence() {
    static const float bands[512] = {};
    return bands;
}

// The tree silhouettes alone on white: the first tree (data/tr1.png) covers the
// view point (-3, -2) black where its picture is opaque.
void treesOnWhite(float, float dt) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    scoreTree.draw(dt);
}

class ReloadRun {
  public:
    explicit ReloadRun(const std::string& root, bool realSound = false) : cd_(root) {
        if (!realSound)
            canopy::setSoundSystem(&sound);
    }
    ~ReloadRun() {
        if (canopy::demoWindow())
            shutdownDemo();
        reloadFrame = nullptr;
    }

    bool open(double start, bool watch, bool realMusic = false) {
        canopy::setManualClock(clock_);
        if (watch && !canopy::watchDataFiles())
            return false;
        canopy::ShellOptions options;
        options.display.windowed = true;
        options.seeded = true;
        options.seed = 99;
        options.startTime = start;
        if (!realMusic)
            options.score.spectrum = canopy_test::scriptedSource(reloadSilence);
        options.score.clock = canopy::manualClock;
        options.shell.frame = [](float t, float dt) {
            reloadSeenTime = t;
            if (reloadFrame)
                reloadFrame(t, dt);
            else
                runSchedule(t, dt);
        };
        options.shell.escapePressed = [] { return false; };
        // Under Xvfb a connection right after the previous one closed is now and
        // then refused; another try gets through.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (initDemo(options))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // One frame, `advance` seconds of clock after the last.
    void frame(double advance = kReloadStep) {
        clock_ += advance;
        canopy::setManualClock(clock_);
        drawFrame();
    }

    // Frames, the clock standing, until what was asked for is read and in place.
    void finish() {
        for (int tries = 0; tries < 30000 && canopy::reloadsUnderWay(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame(0);
        }
        ASSERT_FALSE(canopy::reloadsUnderWay()) << "the reading never finished";
    }

    // A frame that notes the save, then one past the quiet time, then the frames
    // that take the file in; returns what they printed on standard error.
    std::string settle() {
        ::testing::internal::CaptureStderr();
        frame();
        frame(canopy::QuietFiles::kDefaultQuietSeconds + 0.1);
        finish();
        return ::testing::internal::GetCapturedStderr();
    }

    double clock() const { return clock_; }

    RecordingSound sound;

  private:
    StateGuard guard_;
    WorkingDirectory cd_;
    double clock_ = 10.0;
};

int reloadLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string pngBytes(const std::string& scratch, std::uint8_t alpha) {
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 255);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = alpha;
    EXPECT_TRUE(writePng(scratch, 16, 16, 4, rgba));
    return readFile(scratch);
}

void writeSaved(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The ways an editor saves, each ending with `bytes` under `path`.
enum class Save { InPlace, RenamedOver, DeletedAndCreated };

void saveAs(Save how, const std::string& path, const std::string& bytes) {
    switch (how) {
    case Save::InPlace:
        writeSaved(path, bytes);
        break;
    case Save::RenamedOver:
        writeSaved(path + ".swp", bytes);
        ASSERT_EQ(std::rename((path + ".swp").c_str(), path.c_str()), 0);
        break;
    case Save::DeletedAndCreated:
        ASSERT_EQ(unlink(path.c_str()), 0);
        writeSaved(path, bytes);
        break;
    }
}

const char* saveName(Save how) {
    return how == Save::InPlace       ? "in place"
           : how == Save::RenamedOver ? "renamed over"
                                      : "deleted";
}

// The picture's colours (a still holds no alpha).
std::vector<std::uint8_t> pictureRgb() {
    std::vector<std::uint8_t> rgba = readPixels(), rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i),
                   rgba.begin() + static_cast<long>(i) + 3);
    return rgb;
}

// Waits (up to 30 s) for the process whose command line names `marker` to hold
// every one of `targets` open (what /proc/PID/fd links to).
bool waitForOpenFiles(const std::string& marker, const std::vector<std::string>& targets) {
    namespace fs = std::filesystem;
    // Processes come and go while /proc is walked: every step takes its error code,
    // since a range-for's step would throw.
    for (int tries = 0; tries < 600; ++tries) {
        std::error_code ec;
        for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end;
             proc.increment(ec)) {
            if (readFile(proc->path().string() + "/cmdline").find(marker) == std::string::npos)
                continue;
            std::vector<std::string> open;
            std::error_code fdError, linkError;
            for (fs::directory_iterator fd(proc->path() / "fd", fdError); !fdError && fd != end;
                 fd.increment(fdError))
                open.push_back(fs::read_symlink(fd->path(), linkError).string());
            bool all = true;
            for (const std::string& t : targets)
                all = all && std::find(open.begin(), open.end(), t) != open.end();
            if (all)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool treeShowsBlack() {
    Rgba p = viewPixel(-3, -2);
    return p.r < 40 && p.g < 40 && p.b < 40;
}

} // namespace

TEST(Reload, APictureSavedAnyWayShowsAtTheNextFrameOnTheSameTexture) {
    std::string root = makeFixtureData("reload-picture");
    const std::string tr1 = root + "/data/tr1.png";
    const std::string opaque = pngBytes(root + "/opaque.png", 255);
    const std::string clear = pngBytes(root + "/clear.png", 0);
    ReloadRun run(root);
    reloadFrame = treesOnWhite;
    ASSERT_TRUE(run.open(40.0, true));
    run.frame();
    ASSERT_TRUE(treeShowsBlack());
    Texture* texture = treeTexture1;
    const GLuint name = texture->id;
    const float anchor = demoStartTime;

    bool black = true;
    for (Save how : {Save::InPlace, Save::RenamedOver, Save::DeletedAndCreated}) {
        SCOPED_TRACE(saveName(how));
        black = !black;
        if (how == Save::DeletedAndCreated) {
            ASSERT_EQ(unlink(tr1.c_str()), 0);
            EXPECT_EQ(run.settle(), "") << "a deleted file waits, silently";
            EXPECT_EQ(treeShowsBlack(), !black) << "the old picture stays meanwhile";
        }
        if (how == Save::DeletedAndCreated)
            writeSaved(tr1, black ? opaque : clear);
        else
            saveAs(how, tr1, black ? opaque : clear);
        std::string err = run.settle();
        EXPECT_EQ(err, "");
        EXPECT_EQ(treeShowsBlack(), black);
        EXPECT_EQ(treeTexture1, texture);
        EXPECT_EQ(texture->id, name) << "the same GL name";
        EXPECT_EQ(demoStartTime, anchor) << "the demo time goes on as it was";
        EXPECT_FLOAT_EQ(reloadSeenTime, static_cast<float>(run.clock() - anchor));
        EXPECT_EQ(canopy::reloadStatusText(run.clock()), "reloaded data/tr1.png 0 s ago");
    }

    // Cut in half: the old picture stays, after one line naming the file; the
    // next whole save shows.
    ASSERT_FALSE(treeShowsBlack());
    writeSaved(tr1, opaque.substr(0, opaque.size() / 2));
    std::string err = run.settle();
    EXPECT_EQ(reloadLines(err), 1) << err;
    EXPECT_NE(err.find("data/tr1.png"), std::string::npos) << err;
    EXPECT_FALSE(treeShowsBlack());
    EXPECT_EQ(canopy::reloadStatusText(run.clock() + 2), "data/tr1.png failed 2 s ago, old kept");
    writeSaved(tr1, opaque);
    EXPECT_EQ(run.settle(), "");
    EXPECT_TRUE(treeShowsBlack());
    EXPECT_EQ(texture->id, name);
}

// The data folder replaced under the watch (as a sync tool or a checkout of another
// branch does it): the watch follows it, a bad save in the new folder gives its line
// and a good one is read.
TEST(Reload, TheDataFolderReplacedIsWatchedAgain) {
    std::string root = makeFixtureData("reload-folder");
    const std::string data = root + "/data";
    const std::string tr1 = data + "/tr1.png";
    const std::string clear = pngBytes(root + "/clear.png", 0);
    const std::string opaque = readFile(tr1);
    ReloadRun run(root);
    reloadFrame = treesOnWhite;
    ASSERT_TRUE(run.open(40.0, true));
    run.frame();
    ASSERT_TRUE(treeShowsBlack());

    std::filesystem::rename(data, data + ".old");
    std::filesystem::copy(data + ".old", data, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(data + ".old");
    ::testing::internal::CaptureStdout(); // the curve loader's lines, read again
    EXPECT_EQ(run.settle(), "") << "the files of the new folder read again, silently";
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(treeShowsBlack());

    writeSaved(tr1, opaque.substr(0, opaque.size() / 2));
    std::string err = run.settle();
    EXPECT_EQ(reloadLines(err), 1) << err;
    EXPECT_NE(err.find("data/tr1.png"), std::string::npos) << err;
    writeSaved(tr1, clear);
    EXPECT_EQ(run.settle(), "");
    EXPECT_FALSE(treeShowsBlack()) << "the save in the new folder is read";

    // Gone for good: one line, once.
    std::filesystem::remove_all(data);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i)
        run.frame(canopy::FileWatch::kGoneSeconds / 2);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "data: the folder is gone; its files are watched again once it is back\n");
}

// A slow save (a writer appending every 0.2 s, closing the file each time) fails
// the same way at each pick-up: one line, until the failure changes; a file read
// whole forgets it.
TEST(Reload, TheSameFailureOfAFileIsSaidOnceUntilItChanges) {
    std::string root = makeFixtureData("reload-slow");
    const std::string curveFile = root + "/" + canopy::files::kCircleBlend;
    ReloadRun run(root);
    reloadFrame = [](float, float) { glClear(GL_COLOR_BUFFER_BIT); };
    ASSERT_TRUE(run.open(60.0, true));
    run.frame();
    std::string text = "20\n";
    for (int k = 0; k < 20; ++k)
        text += std::to_string(k) + " 0.5 " + std::to_string(k) + " 0.5 " + std::to_string(k) +
                " 0.5\n";
    writeSaved(curveFile, "");
    const std::size_t step = text.size() / 19;
    std::string err;
    for (std::size_t at = 0; at + step < text.size(); at += step) {
        std::FILE* f = std::fopen(curveFile.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data() + at, 1, step, f);
        std::fclose(f);
        err += run.settle(); // 0.2 s of clock and more: each piece is picked up
    }
    EXPECT_EQ(reloadLines(err), 1) << err;
    EXPECT_NE(err.find("curve cut short"), std::string::npos) << err;

    writeSaved(curveFile, "20\n0 0.5 x\n");
    err = run.settle();
    EXPECT_EQ(reloadLines(err), 1) << "another failure: " << err;
    writeSaved(curveFile, "20\n0 0.5 y\n");
    EXPECT_EQ(run.settle(), "") << "the same again";
    writeSaved(curveFile, text);
    EXPECT_EQ(run.settle(), "");
    EXPECT_EQ(canopy::reloadStatusText(run.clock()),
              "reloaded data/circleBlendTimeLine.data 0 s ago");
    writeSaved(curveFile, "20\n0 0.5 x\n");
    EXPECT_EQ(reloadLines(run.settle()), 1) << "said again once the file was read";
}

// A curve and the model, saved the same ways, and cut in half.
TEST(Reload, ACurveAndTheModelFollowEverySaveAndKeepTheOldOnesWhenBroken) {
    std::string root = makeFixtureData("reload-curve");
    ReloadRun run(root);
    reloadFrame = [](float, float) { glClear(GL_COLOR_BUFFER_BIT); };
    ASSERT_TRUE(run.open(60.0, true));
    run.frame();
    TimeLine* curve = circleBlendTimeLine;
    Mesh* model = creditMesh;
    ASSERT_FLOAT_EQ(curve->eval(0.5f), 1.0f);
    ASSERT_FLOAT_EQ(model->groups.at(0).vertices.at(0).z, 0.6f);

    const std::string curveFile = root + "/" + canopy::files::kCircleBlend;
    const std::string modelFile = root + "/" + canopy::files::kCreditsModel;
    float value = 1.0f, half = 0.6f;
    for (Save how : {Save::InPlace, Save::RenamedOver, Save::DeletedAndCreated}) {
        SCOPED_TRACE(saveName(how));
        value -= 0.25f;
        half += 0.5f;
        saveAs(how, curveFile, lineCurveText(value, value));
        saveAs(how, modelFile, cubeModelText(half, 2));
        std::string err = run.settle();
        EXPECT_EQ(err, "");
        EXPECT_EQ(circleBlendTimeLine, curve);
        EXPECT_EQ(creditMesh, model);
        EXPECT_FLOAT_EQ(curve->eval(0.5f), value);
        ASSERT_EQ(model->groups.size(), 2u);
        EXPECT_FLOAT_EQ(model->groups[0].vertices[0].z, half);
        // Coloured as at start-up.
        EXPECT_FLOAT_EQ(model->groups[0].color[0], 139 / 255.0f);
    }

    // A curve cut in half keeps the one in use, after one line.
    std::string text = lineCurveText(0.1f, 0.1f);
    writeSaved(curveFile, text.substr(0, text.size() / 2));
    std::string err = run.settle();
    EXPECT_EQ(reloadLines(err), 1) << err;
    EXPECT_NE(err.find(canopy::files::kCircleBlend), std::string::npos) << err;
    EXPECT_FLOAT_EQ(curve->eval(0.5f), value);

    // A model with no model lines left keeps the one in use, after one line.
    writeSaved(modelFile, "# saved empty\n");
    err = run.settle();
    EXPECT_EQ(reloadLines(err), 1) << err;
    EXPECT_NE(err.find(canopy::files::kCreditsModel), std::string::npos) << err;
    EXPECT_FLOAT_EQ(model->groups.at(0).vertices.at(0).z, half);
}

// Paused on a moment, a save draws that moment again: bit for bit the same with
// the same file, the new picture with a new one; the demo time stands still.
TEST(Reload, WhilePausedTheMomentIsDrawnAgainWithTheNewFile) {
    std::string root = makeFixtureData("reload-paused");
    const std::string tr1 = root + "/data/tr1.png";
    const std::string clear = pngBytes(root + "/clear.png", 0);
    const std::string same = readFile(tr1);
    ReloadRun run(root);
    ASSERT_TRUE(run.open(30.0, true));
    for (int i = 0; i < 20; ++i)
        run.frame();
    canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
    run.frame();
    const float pausedAt = reloadSeenTime;
    const std::vector<std::uint8_t> still = pictureRgb();
    run.frame(0.5);
    ASSERT_EQ(pictureRgb(), still);

    // The same bytes saved again: the moment drawn anew is the very same picture
    // (the grain's walk, the generator and every effect as they were).
    writeSaved(tr1, same);
    EXPECT_EQ(run.settle(), "");
    EXPECT_EQ(reloadSeenTime, pausedAt);
    EXPECT_EQ(pictureRgb(), still);

    // A new picture: the same moment with the tree cut out.
    writeSaved(tr1, clear);
    EXPECT_EQ(run.settle(), "");
    EXPECT_EQ(reloadSeenTime, pausedAt);
    std::vector<std::uint8_t> changed = pictureRgb();
    int differing = 0;
    for (size_t i = 0; i < changed.size(); i += 3)
        differing += changed[i] != still[i] || changed[i + 1] != still[i + 1] ||
                     changed[i + 2] != still[i + 2];
    EXPECT_GT(differing, 1000);
    EXPECT_TRUE(canopy::demoPaused());
    saveFramePng(tempDir("reload-look") + "/paused-after.png");
}

// F5 reads every file again, with or without --watch; a missing file is named.
TEST(Reload, F5ReadsEveryFileAgainWithoutTheWatch) {
    std::string root = makeFixtureData("reload-f5");
    const std::string tr1 = root + "/data/tr1.png";
    ReloadRun run(root);
    reloadFrame = treesOnWhite;
    ASSERT_TRUE(run.open(40.0, false));
    run.frame();
    ASSERT_TRUE(treeShowsBlack());
    writeSaved(tr1, pngBytes(root + "/clear.png", 0));
    writeText(root + "/" + canopy::files::kAmbientMove, lineCurveText(0.5f, 0.5f));
    ASSERT_EQ(unlink((root + "/" + canopy::files::kCreditsImage).c_str()), 0);
    EXPECT_EQ(run.settle(), "");
    EXPECT_TRUE(treeShowsBlack()) << "not watched";

    canopy::keyCallback(canopy::demoWindow(), GLFW_KEY_F5, 0, GLFW_PRESS, 0);
    ::testing::internal::CaptureStderr();
    run.frame();
    run.finish();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(treeShowsBlack());
    EXPECT_FLOAT_EQ(ambientMoveTimeLine->eval(0.25f), 0.5f);
    // The fixture has no music either.
    EXPECT_EQ(err, std::string(canopy::files::kCreditsImage) +
                       ": is missing; the one loaded before stays in use\n" +
                       canopy::files::kMusic +
                       ": is missing; the one loaded before stays in use\n");
}

// The music replaced while it plays: on from the same demo time, the spectrum
// the new file's.
TEST(Reload, TheMusicReplacedPlaysOnFromTheSameDemoTime) {
    std::string root = makeFixtureData("reload-music");
    const std::string music = root + "/" + canopy::files::kMusic;
    const int rate = 44100;
    std::string low = makeMp3(root, "low", rate, 1, sineWave(bandHz(100), 0.5, 8, rate));
    std::string high = makeMp3(root, "high", rate, 1, sineWave(bandHz(200), 0.5, 8, rate));
    ASSERT_FALSE(low.empty() || high.empty()) << "lame is needed to make the test music";
    std::filesystem::copy_file(low, music);
    ReloadRun run(root, true);
    auto* real = dynamic_cast<canopy::SoundPlayer*>(&canopy::soundSystem());
    ASSERT_NE(real, nullptr);
    reloadFrame = [](float, float) { glClear(GL_COLOR_BUFFER_BIT); };
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(run.open(2.0, true, true));
    ::testing::internal::GetCapturedStderr(); // "sound is off" without a device
    run.frame();
    const float* bands = musicSpectrum();
    ASSERT_NE(bands, nullptr);
    EXPECT_GT(bands[100], 10 * bands[200]);

    saveAs(Save::RenamedOver, music, readFile(high));
    EXPECT_EQ(run.settle(), "");
    const double demo = canopy::demoTime();
    EXPECT_NEAR(real->playheadSeconds(), demo, 0.05) << "the same demo time";
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(music, mono, error)) << error;
    float offline[512];
    canopy::spectrumAt(mono, std::lround(real->playheadSeconds() * rate), offline);
    bands = musicSpectrum();
    EXPECT_GT(bands[200], 10 * bands[100]) << "the new file's spectrum";
    EXPECT_NEAR(bands[200], offline[200], 0.1 * offline[200]);

    // A file that will not play: the music goes on, after one line.
    writeSaved(music, "not an mp3 at all");
    std::string err = run.settle();
    EXPECT_EQ(reloadLines(err), 1) << err;
    EXPECT_NE(err.find(canopy::files::kMusic), std::string::npos) << err;
    EXPECT_GT(musicSpectrum()[200], 10 * musicSpectrum()[100]);
}

// Run under the address sanitizer, whose leak check at exit covers memory.
TEST(ReloadLeaks, AThousandReloadsLeaveNoGlNameOrFileDescriptor) {
    std::string root = makeFixtureData("reload-leaks");
    ReloadRun run(root);
    reloadFrame = treesOnWhite;
    ASSERT_TRUE(run.open(40.0, true));
    run.frame();
    auto textureNames = [] {
        int n = 0;
        for (GLuint id = 1; id < 4096; ++id)
            n += glIsTexture(id) == GL_TRUE;
        return n;
    };
    auto openFiles = [] {
        int n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
             it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    };
    const char* files[] = {canopy::files::kTree1, canopy::files::kFontImage,
                           canopy::files::kCircleMove, canopy::files::kCreditsModel,
                           canopy::files::kFontMetrics};
    ::testing::internal::CaptureStdout(); // the curve loader's lines
    auto reloadAll = [&files](int times) {
        for (int i = 0; i < times; ++i)
            ASSERT_EQ(canopy::reloadScoreFile(files[i % 5], 40.0), canopy::ReloadOutcome::Reloaded);
    };
    // Once each first, so what the libraries open once for good is counted before.
    reloadAll(5);
    const int names = textureNames();
    const int fds = openFiles();
    reloadAll(1000);
    ::testing::internal::GetCapturedStdout();
    for (int i = 0; i < 50; ++i) {
        canopy::FileWatch watch;
        watch.watch("data");
    }
    run.frame();
    EXPECT_EQ(textureNames(), names);
    // The driver may close one of its own meanwhile; none may be added.
    EXPECT_LE(openFiles(), fds);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The real program under Xvfb with --watch: a curve saved while it runs is read
// again (the curve loader's line once more), a picture cut in half is named with
// the loader's line, and the run ends as usual. With --record, --watch is
// refused with the usage.
TEST(WatchRun, TheProgramReadsSavedFilesWhileItRuns) {
    std::string root = tempDir("watch-run");
    std::filesystem::copy(binDir() + "/data", root + "/data",
                          std::filesystem::copy_options::recursive);
    const std::string music = binDir() + "/" + canopy::files::kMusic;
    ProgramResult result;
    std::thread program([&] {
        result = runProgram({binDir() + "/canopy", "--watch", "--windowed", "--dir", root,
                             "--music", music, "--start", "175", "--seed", "1"});
    });
    // Saved once the program watches and has loaded (the music, opened last, is open).
    const bool ready = waitForOpenFiles(root, {"anon_inode:inotify", music});
    const std::string curve = root + "/" + canopy::files::kAmbientMove;
    saveAs(Save::RenamedOver, curve, readFile(curve));
    const std::string picture = root + "/" + canopy::files::kCreditsImage;
    const std::string bytes = readFile(picture);
    writeSaved(picture, bytes.substr(0, bytes.size() / 2));
    program.join();

    EXPECT_EQ(result.status, 0) << result.err;
    size_t loads = 0;
    for (size_t at = result.out.find("start diff = "); at != std::string::npos;
         at = result.out.find("start diff = ", at + 1))
        ++loads;
    EXPECT_EQ(loads, 4u) << "three curves at start-up, one saved\n" << result.out;
    std::vector<std::string> named;
    size_t from = 0;
    while (from < result.err.size()) {
        size_t end = result.err.find('\n', from);
        std::string line = result.err.substr(from, end - from);
        if (line.find(canopy::files::kCreditsImage) != std::string::npos)
            named.push_back(line);
        from = end == std::string::npos ? result.err.size() : end + 1;
    }
    ASSERT_TRUE(ready) << "the program never got going\n" << result.err;
    ASSERT_EQ(named.size(), 1u) << result.err;
    EXPECT_NE(named[0].find("error load png file"), std::string::npos) << named[0];

    ProgramResult refused = runProgram(
        {binDir() + "/canopy", "--watch", "--record", tempDir("watch-record") + "/film.mp4"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--watch is for watching"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Run canopy --help for the options."), std::string::npos)
        << refused.err;
}
