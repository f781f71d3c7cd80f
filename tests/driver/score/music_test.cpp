// The music module against a recording fake of the sound layer: the calls it
// makes and their order, the error lines it prints, and soundErrorText.
#include "driver/score/music.h"
#include "driver/score/score.h"
#include "sound/sound_in_use.h"
#include "sound/sound_player.h"
#include "sound/sound_system.h"
#include "support/png_io.h"
#include "support/recording_sound.h"
#include "support/sound_test_mp3.h"
#include "support/score_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace canopy;
using canopy_test::RecordingSound;

namespace {

class MusicModule : public ::testing::Test {
  protected:
    void SetUp() override { setSoundSystem(&sound); }
    canopy_test::ScoreGuard guard_;

    // Runs startMusic, returning what it printed on standard error.
    std::string start(bool expected, const char* file = "kq_-_lume(fin).mp3") {
        ::testing::internal::CaptureStderr();
        // The check is an EXPECT, so a wrong result still reaches the line below that ends the
        // capture; GoogleTest allows only one stderr capture at a time.
        EXPECT_EQ(startMusic(file), expected);
        return ::testing::internal::GetCapturedStderr();
    }

    RecordingSound sound;
};

// These five calls open the log of every start, so the tests below find the first call after
// set-up at index 5.
const std::vector<std::string> kSetUpCalls = {"setBufferSize(200)", "setOutput(2)", "setDriver(0)",
                                              "setMixer(4)", "init(44100,32,0)"};

// Takes `a` by value, so appending leaves the shared kSetUpCalls as it was.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(MusicModule, StartsStopsAndHandsOnTheSpectrumInOrder) {
    EXPECT_EQ(start(true), "");
    // The whole log is compared, not a part of it: an extra, missing or reordered call fails here.
    // The FFT unit is switched on only once the stream plays.
    EXPECT_EQ(sound.calls,
              join(kSetUpCalls,
                   {"openStream(kq_-_lume(fin).mp3,304,0,0)", "playStream(-1,stream,null,false)",
                    "setPaused(3,false)", "fftUnit", "setUnitActive(unit,true)"}));

    sound.calls.clear();
    // Both sides are pointers, so this compares addresses: the module must hand on the layer's own
    // buffer, and a copy with equal values would fail.
    EXPECT_EQ(musicSpectrum(), sound.bands);
    EXPECT_EQ(sound.calls, std::vector<std::string>{"spectrum"});

    sound.calls.clear();
    stopMusic();
    // Stopping undoes the start from the inside out: channel paused, unit freed, stream closed,
    // and the layer itself last.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"setPaused(3,true)", "freeUnit(unit)",
                                                     "closeStream(stream)", "close"}));
}

TEST_F(MusicModule, SeeksBetweenOpeningAndPlayingForAStartOffset) {
    // The offset has to be set before start(), because startMusic is what turns it into a seek.
    canopy::setMusicStartOffset(170.25);
    EXPECT_EQ(start(true), "");
    // An ASSERT, since the lines below index up to 7: five set-up calls, then open, seek and play
    // make eight entries.
    ASSERT_GE(sound.calls.size(), 8u);
    EXPECT_EQ(sound.calls[5], "openStream(kq_-_lume(fin).mp3,304,0,0)");
    EXPECT_EQ(sound.calls[6], "seekStream(stream,170.250000)");
    EXPECT_EQ(sound.calls[7], "playStream(-1,stream,null,false)");

    // A failed seek (past the end) is not reported; the music still starts.
    canopy::resetScore();
    setSoundSystem(&sound);
    canopy::setMusicStartOffset(9999);
    sound.calls.clear();
    // Assigning the map replaces it whole, so just the calls named here fail, each with the code
    // given.
    sound.failing = {{"seekStream", kSoundInvalidParameter}};
    EXPECT_EQ(start(true), "");
}

TEST_F(MusicModule, ReportsFailedSettingsAndGoesOn) {
    struct Case {
        const char* call;
        int code;
        const char* printed;
    };
    // The code is what the layer reports for the failed call, and the text is what must be printed
    // for it. -7 stands for a code with no text of its own and gives the general line.
    for (Case c : {Case{"setBufferSize", 1,
                        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.\n"},
                   Case{"setOutput", 14, "An invalid parameter was passed to this function\n"},
                   Case{"setDriver", 3, "Error initializing output device.\n"},
                   Case{"setMixer", -7, "Unknown error\n"}}) {
        SCOPED_TRACE(c.call);
        canopy::resetScore();
        sound.calls.clear();
        sound.failing = {{c.call, c.code}};
        EXPECT_EQ(start(true), c.printed);
        // The report asks for the code right after the failed call, then set-up goes on.
        std::vector<std::string> expected;
        for (const auto& call : kSetUpCalls) {
            expected.push_back(call);
            // rfind with position 0 is a prefix test: "setMixer" matches the logged "setMixer(4)"
            // whatever its arguments.
            if (call.rfind(c.call, 0) == 0)
                expected.push_back("lastError");
        }
        // Six entries are the five set-up calls and one lastError. For setOutput the order is
        // setBufferSize, setOutput, lastError, setDriver, setMixer, init.
        EXPECT_EQ(std::vector<std::string>(sound.calls.begin(), sound.calls.begin() + 6), expected);
        EXPECT_NE(musicSpectrum(), nullptr);
    }

    // All four failing: four lines, in call order, each with its own code.
    canopy::resetScore();
    // Code 0 is reported as well: the failed call triggers the line and the code only picks its
    // text, hence "No errors" for setMixer.
    sound.failing = {{"setBufferSize", 12}, {"setOutput", 4}, {"setDriver", 2}, {"setMixer", 0}};
    EXPECT_EQ(start(true), "Not enough memory \n"
                           "The output device is already in use and cannot be reused.\n"
                           "This command failed because FSOUND_Init was not called\n"
                           "No errors\n");
}

TEST_F(MusicModule, FailedInitReportsAndLeavesNothingToStop) {
    sound.failing = {{"init", 3}};
    EXPECT_EQ(start(false), "Error initializing output device.\n");
    // init is the last set-up call, so after its failure the code is asked for and no stream is
    // opened.
    EXPECT_EQ(sound.calls, join(kSetUpCalls, {"lastError"}));

    sound.calls.clear();
    EXPECT_EQ(musicSpectrum(), nullptr);
    // Without a successful init there is no layer to close, so not even "close" may be logged.
    stopMusic();
    EXPECT_TRUE(sound.calls.empty());
}

TEST_F(MusicModule, StopWithoutStartMakesNoCall) {
    stopMusic();
    EXPECT_EQ(musicSpectrum(), nullptr);
    EXPECT_TRUE(sound.calls.empty());
}

TEST_F(MusicModule, AStreamThatWillNotOpenIsNamedOnceAndTheLibraryStillClosesAtExit) {
    struct Case {
        int code;
        // Empty words make the message fall back on "cannot open it" with the code's text in
        // brackets; words that are given replace that whole phrase.
        const char* detail;  // the layer's words, if any
        const char* printed; // after "missing.mp3: "
    };
    const Case cases[] = {
        {kSoundFileNotFound, "", "cannot open it (File not found); playing without sound\n"},
        {kSoundFileFormat, "not an MP3 stream", "not an MP3 stream; playing without sound\n"},
        {kSoundFileFormat, "no audio in it: only a tag",
         "no audio in it: only a tag; playing without sound\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        canopy::resetScore();
        sound.calls.clear();
        sound.failing = {{"openStream", c.code}};
        sound.detail = c.detail;
        EXPECT_EQ(start(false, "missing.mp3"), std::string("missing.mp3: ") + c.printed);
        EXPECT_EQ(std::vector<std::string>(sound.calls.begin(), sound.calls.begin() + 6),
                  join(kSetUpCalls, {"openStream(missing.mp3,304,0,0)"}));

        // Ready without a stream: the layer is asked for its (all-zero) spectrum.
        sound.calls.clear();
        // start() returned false here too, yet the spectrum is not null as it is after a failed
        // init: the layer is up and only the stream is absent.
        EXPECT_EQ(musicSpectrum(), sound.bands);
        sound.calls.clear();
        stopMusic();
        EXPECT_EQ(sound.calls, std::vector<std::string>{"close"});
    }
}

TEST_F(MusicModule, FailedPlayIsNamedOnceAndStopClosesTheStream) {
    sound.failing = {{"playStream", kSoundNoFreeChannel}};
    EXPECT_EQ(start(false),
              "kq_-_lume(fin).mp3: cannot play it (Failed to allocate a new channel); playing "
              "without sound\n");
    EXPECT_EQ(sound.calls[6], "playStream(-1,stream,null,false)");
    sound.calls.clear();
    stopMusic();
    // The play failed, so there is no channel to pause and no unit to free, but the stream had
    // been opened and must be closed before the layer.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"closeStream(stream)", "close"}));
}

TEST_F(MusicModule, RestartReopensAtThePositionAndKeepsThePause) {
    canopy::setMusicStartOffset(12.0);
    start(true, "chosen.mp3");
    sound.calls.clear();
    canopy::restartMusic(40.5);
    // The position passed in replaces the start offset of 12. Only the stream is renewed: no
    // set-up call and no unit call appears, so the FFT unit from the start stays in use.
    EXPECT_EQ(sound.calls,
              (std::vector<std::string>{"closeStream(stream)", "openStream(chosen.mp3,304,0,0)",
                                        "seekStream(stream,40.500000)",
                                        "playStream(-1,stream,null,false)", "setPaused(3,false)"}));

    // Paused: held at its sample, and a seek while paused starts the stream paused.
    sound.calls.clear();
    canopy::pauseMusic(true);
    canopy::restartMusic(0.0);
    // Position 0 needs no seekStream. The last argument of playStream carries the pause, so no
    // setPaused follows it.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"setPaused(3,true)", "closeStream(stream)",
                                                     "openStream(chosen.mp3,304,0,0)",
                                                     "playStream(-1,stream,null,true)"}));
    sound.calls.clear();
    canopy::pauseMusic(false);
    EXPECT_EQ(sound.calls, std::vector<std::string>{"setPaused(3,false)"});

    // A file gone since the start: silent, and stopping closes only the layer.
    sound.calls.clear();
    sound.failing = {{"openStream", kSoundFileNotFound}};
    ::testing::internal::CaptureStderr();
    canopy::restartMusic(3.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // With no stream playing, this pause must add nothing to the log compared below.
    canopy::pauseMusic(true);
    stopMusic();
    // The old stream was closed by the restart and is not closed again. The unit dates from the
    // first start and still has to be freed.
    EXPECT_EQ(sound.calls,
              (std::vector<std::string>{"closeStream(stream)", "openStream(chosen.mp3,304,0,0)",
                                        "freeUnit(unit)", "close"}));
}

TEST_F(MusicModule, NoSoundSystemMeansNothingToRestartOrPause) {
    sound.failing = {{"init", kSoundInitFailed}};
    start(false);
    sound.calls.clear();
    canopy::restartMusic(20.0);
    canopy::pauseMusic(true);
    EXPECT_TRUE(sound.calls.empty());
}

// The real layer on its silent output: the music follows a seek and holds its
// sample through a pause, a seek while paused included.
TEST(MusicOnTheRealLayer, FollowsSeeksAndHoldsItsSampleWhilePaused) {
    canopy_test::ScoreGuard guard;
    std::string mp3 = canopy_test::musicLikeMp3(canopy_test::tempDir("music-real"), 4);
    ASSERT_FALSE(mp3.empty()) << "lame is needed to make the test music";
    // playheadSeconds is read through SoundPlayer, so the layer in use has to be that class; any
    // other gives null and ends the test.
    auto* real = dynamic_cast<SoundPlayer*>(&soundSystem());
    ASSERT_NE(real, nullptr);
    auto sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(startMusic(mp3.c_str()));
    ::testing::internal::GetCapturedStderr(); // "sound is off" without a device
    canopy::restartMusic(2.5);
    sleep(0.1);
    // The playhead runs in real time: 2.5 s plus the 0.1 s sleep gives 2.6, with 0.03 s allowed
    // for timing. The 4 s of music leave room after it.
    EXPECT_NEAR(real->playheadSeconds(), 2.6, 0.03);

    canopy::pauseMusic(true);
    double held = real->playheadSeconds();
    sleep(0.2);
    // Exact equality on purpose: a paused playhead may not move by even one sample during the
    // sleep.
    EXPECT_DOUBLE_EQ(real->playheadSeconds(), held);
    canopy::restartMusic(1.0);
    sleep(0.1);
    EXPECT_DOUBLE_EQ(real->playheadSeconds(), 1.0) << "a paused seek stays paused";
    canopy::pauseMusic(false);
    sleep(0.1);
    // Playing goes on from the paused seek's target, 1.0 s, so 0.1 s later it stands near 1.1 and
    // not near the position held earlier.
    EXPECT_NEAR(real->playheadSeconds(), 1.1, 0.03);
    stopMusic();
}
