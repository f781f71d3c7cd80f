// The music module against a recording fake of the sound layer: the calls it
// makes and their order, the error lines it prints, and soundErrorText.
#include "driver/music.h"
#include "platform/sound_system.h"
#include "support/state_guard.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace canopy;

namespace {

// Records each call as text; a call named in `failing` fails and leaves its code
// for lastError().
class RecordingSound final : public SoundSystem {
  public:
    // Each entry is added before the outcome is decided, so a call that fails is listed just like
    // one that succeeds.
    std::vector<std::string> calls;
    // Keys are bare method names without arguments. An entry makes every call of that name fail
    // until the map is replaced.
    std::map<std::string, int> failing; // call name -> error code
    float bands[canopy::kSpectrumBands] = {};
    // Holds the code of the latest failure; a later successful call does not reset it.
    int lastCode = kSoundOk;

    // The handles are only addresses of private ints, used for identity. They must never be
    // dereferenced as a real stream or unit.
    SoundStream* stream() { return reinterpret_cast<SoundStream*>(&streamToken_); }
    SoundUnit* unit() { return reinterpret_cast<SoundUnit*>(&unitToken_); }

    bool setBufferSize(int ms) override { return step("setBufferSize(" + num(ms) + ")"); }
    bool setOutput(int o) override { return step("setOutput(" + num(o) + ")"); }
    bool setDriver(int d) override { return step("setDriver(" + num(d) + ")"); }
    bool setMixer(int m) override { return step("setMixer(" + num(m) + ")"); }
    bool init(int rate, int channels, unsigned flags) override {
        return step("init(" + num(rate) + "," + num(channels) + "," + num(int(flags)) + ")");
    }
    // Bypasses step(), so asking for the code is recorded but can neither fail nor change the
    // code.
    int lastError() override {
        calls.push_back("lastError");
        return lastCode;
    }
    SoundStream* openStream(const char* name, unsigned mode, int offset, int length) override {
        bool ok = step("openStream(" + std::string(name) + "," + num(int(mode)) + "," +
                       num(offset) + "," + num(length) + ")");
        return ok ? stream() : nullptr;
    }
    bool seekStream(SoundStream* s, double seconds) override {
        // std::to_string prints six decimals, so 170.25 is recorded as "170.250000".
        return step("seekStream(" + handle(s) + "," + std::to_string(seconds) + ")");
    }
    int playStream(int channel, SoundStream* s, SoundUnit* u, bool paused) override {
        bool ok = step("playStream(" + num(channel) + "," + handle(s) + "," + handle(u) + "," +
                       (paused ? "true" : "false") + ")");
        // Channel 3 is an arbitrary valid number; the tests look for it again in the setPaused
        // calls. A failure gives -1.
        return ok ? 3 : -1;
    }
    bool setPaused(int channel, bool paused) override {
        return step("setPaused(" + num(channel) + "," + (paused ? "true" : "false") + ")");
    }
    SoundUnit* fftUnit() override {
        calls.push_back("fftUnit");
        return unit();
    }
    bool setUnitActive(SoundUnit* u, bool active) override {
        return step("setUnitActive(" + handle(u) + "," + (active ? "true" : "false") + ")");
    }
    const float* spectrum() override {
        calls.push_back("spectrum");
        return bands;
    }
    // The interface returns nothing here, so step()'s result is dropped; the call matters only for
    // its place in the list.
    void freeUnit(SoundUnit* u) override { step("freeUnit(" + handle(u) + ")"); }
    void closeStream(SoundStream* s) override { step("closeStream(" + handle(s) + ")"); }
    void close() override { step("close"); }

  private:
    static std::string num(int v) { return std::to_string(v); }
    // Replaces addresses, which differ from run to run, with fixed names that expected lists can
    // hold. "?" exposes a pointer this fake never gave out.
    std::string handle(const void* p) {
        if (!p)
            return "null";
        if (p == &streamToken_)
            return "stream";
        if (p == &unitToken_)
            return "unit";
        return "?";
    }
    bool step(const std::string& call) {
        calls.push_back(call);
        // Cuts the text at the first parenthesis to get the key: "init(44100,32,0)" looks up
        // "init". "close" has none, so find() gives npos and substr() keeps the whole word.
        auto it = failing.find(call.substr(0, call.find('(')));
        if (it == failing.end())
            return true;
        lastCode = it->second;
        return false;
    }
    int streamToken_ = 0;
    int unitToken_ = 0;
};

class MusicModule : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so every test begins with an empty call list
    // and no planned failures.
    void SetUp() override { setSoundSystem(&sound); }
    canopy_test::StateGuard guard_;

    // Runs startMusic, returning what it printed on standard error.
    std::string start(bool expected, const char* file = "kq_-_lume(fin).mp3") {
        ::testing::internal::CaptureStderr();
        // Must not leave the function early: the capture begun above has to be ended by
        // GetCapturedStderr even when the result is wrong.
        EXPECT_EQ(startMusic(file), expected);
        return ::testing::internal::GetCapturedStderr();
    }

    RecordingSound sound;
};

// These five calls take indexes 0 to 4 of a start in which no setting fails, so openStream is then
// at index 5.
const std::vector<std::string> kSetUpCalls = {"setBufferSize(200)", "setOutput(2)", "setDriver(0)",
                                              "setMixer(4)", "init(44100,32,0)"};

// Takes the first list by value, so appending to it leaves kSetUpCalls unchanged.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(MusicModule, StartsStopsAndHandsOnTheSpectrumInOrder) {
    EXPECT_EQ(start(true), "");
    EXPECT_EQ(sound.calls,
              join(kSetUpCalls,
                   {"openStream(kq_-_lume(fin).mp3,304,0,0)", "playStream(-1,stream,null,false)",
                    "setPaused(3,false)", "fftUnit", "setUnitActive(unit,true)"}));

    sound.calls.clear();
    // Compares addresses, not levels: the module must hand on the layer's own array.
    EXPECT_EQ(musicSpectrum(), sound.bands);
    EXPECT_EQ(sound.calls, std::vector<std::string>{"spectrum"});

    sound.calls.clear();
    stopMusic();
    // Teardown runs from the user to the used: the channel is paused, then the unit, the stream
    // and finally the library are released. The extra parentheses keep the commas in the braces
    // from splitting the macro's arguments.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"setPaused(3,true)", "freeUnit(unit)",
                                                     "closeStream(stream)", "close"}));
}

TEST_F(MusicModule, SeeksBetweenOpeningAndPlayingForAStartOffset) {
    setMusicStartOffset(170.25);
    EXPECT_EQ(start(true), "");
    // Stops the test here if the list is short, because indexes 5 to 7 are read next.
    ASSERT_GE(sound.calls.size(), 8u);
    EXPECT_EQ(sound.calls[5], "openStream(kq_-_lume(fin).mp3,304,0,0)");
    EXPECT_EQ(sound.calls[6], "seekStream(stream,170.250000)");
    EXPECT_EQ(sound.calls[7], "playStream(-1,stream,null,false)");

    // A failed seek (past the end) is not reported; the music still starts.
    resetMusicState();
    setSoundSystem(&sound);
    setMusicStartOffset(9999);
    sound.calls.clear();
    sound.failing = {{"seekStream", kSoundInvalidParameter}};
    EXPECT_EQ(start(true), "");
}

TEST_F(MusicModule, ReportsFailedSettingsAndGoesOn) {
    struct Case {
        const char* call;
        int code;
        const char* printed;
    };
    for (Case c : {Case{"setBufferSize", 1,
                        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.\n"},
                   Case{"setOutput", 14, "An invalid parameter was passed to this function\n"},
                   Case{"setDriver", 3, "Error initializing output device.\n"},
                   Case{"setMixer", -7, "Unknown error\n"}}) {
        SCOPED_TRACE(c.call);
        // No stopMusic runs between the cases, so the module is reset for each one. Clearing the
        // list afterwards leaves only the calls of the coming start.
        resetMusicState();
        sound.calls.clear();
        sound.failing = {{c.call, c.code}};
        EXPECT_EQ(start(true), c.printed);
        // The report asks for the code right after the failed call, then set-up goes on.
        std::vector<std::string> expected;
        for (const auto& call : kSetUpCalls) {
            expected.push_back(call);
            // rfind with position 0 is a prefix test. If setOutput fails, the expected list is
            // setBufferSize, setOutput, lastError, setDriver, setMixer, init.
            if (call.rfind(c.call, 0) == 0)
                expected.push_back("lastError");
        }
        // Six is the five set-up calls plus one lastError; the calls from openStream on are not
        // compared here.
        EXPECT_EQ(std::vector<std::string>(sound.calls.begin(), sound.calls.begin() + 6), expected);
        // A spectrum is still available, so a refused setting does not keep the module from
        // becoming ready.
        EXPECT_NE(musicSpectrum(), nullptr);
    }

    // All four failing: four lines, in call order, each with its own code.
    resetMusicState();
    // Code 0 on setMixer still prints a line, "No errors", which shows that the report depends on
    // the call's result and not on the code.
    sound.failing = {{"setBufferSize", 12}, {"setOutput", 4}, {"setDriver", 2}, {"setMixer", 0}};
    EXPECT_EQ(start(true), "Not enough memory \n"
                           "The output device is already in use and cannot be reused.\n"
                           "This command failed because FSOUND_Init was not called\n"
                           "No errors\n");
}

TEST_F(MusicModule, FailedInitReportsAndLeavesNothingToStop) {
    // Unlike a failed setting, a failed init ends the start: lastError is the final call and no
    // stream is opened.
    sound.failing = {{"init", 3}};
    EXPECT_EQ(start(false), "Error initializing output device.\n");
    EXPECT_EQ(sound.calls, join(kSetUpCalls, {"lastError"}));

    sound.calls.clear();
    EXPECT_EQ(musicSpectrum(), nullptr);
    stopMusic();
    // Covers both calls above: neither the spectrum request nor the stop may reach a layer that
    // was not initialised.
    EXPECT_TRUE(sound.calls.empty());
}

TEST_F(MusicModule, StopWithoutStartMakesNoCall) {
    stopMusic();
    EXPECT_EQ(musicSpectrum(), nullptr);
    EXPECT_TRUE(sound.calls.empty());
}

TEST_F(MusicModule, MissingFileIsSilentButTheLibraryStillClosesAtExit) {
    sound.failing = {{"openStream", kSoundFileNotFound}};
    EXPECT_EQ(start(false, "missing.mp3"), "");
    // No lastError follows openStream, so the code planned for the failure is never asked for.
    EXPECT_EQ(sound.calls, join(kSetUpCalls, {"openStream(missing.mp3,304,0,0)"}));

    // Ready without a stream: the layer is asked for its (all-zero) spectrum.
    sound.calls.clear();
    EXPECT_EQ(musicSpectrum(), sound.bands);
    sound.calls.clear();
    stopMusic();
    // With no channel, unit or stream to release, only the library itself is closed.
    EXPECT_EQ(sound.calls, std::vector<std::string>{"close"});
}

TEST_F(MusicModule, FailedPlayIsSilentAndStopClosesTheStream) {
    sound.failing = {{"playStream", kSoundNoFreeChannel}};
    EXPECT_EQ(start(false), "");
    // Being last, playStream shows that neither setPaused nor fftUnit was reached. The stop below
    // therefore has no channel to pause and no unit to free, but the stream was opened and must be
    // closed.
    EXPECT_EQ(sound.calls.back(), "playStream(-1,stream,null,false)");
    sound.calls.clear();
    stopMusic();
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"closeStream(stream)", "close"}));
}

TEST(SoundErrorText, GivesTheFixedTextForEveryCode) {
    // The position in the list is the error code, 0 to 18, so the order matters. The trailing
    // space in entry 12 is part of the expected text.
    const std::vector<std::string> texts = {
        "No errors",
        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo "
        "output)",
        "Error setting cooperative level for hardware.",
        "Error creating hardware sound buffer.",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory ",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output.",
        "Failed to allocate a new channel",
        "Recording not supported on this device",
        "Required Mediaplayer codec is not installed",
    };
    // The std::string operand makes this compare characters rather than pointers.
    for (int code = 0; code < static_cast<int>(texts.size()); ++code)
        EXPECT_EQ(soundErrorText(code), texts[static_cast<size_t>(code)]) << code;
    // 19 is the first code past the table; the negative codes and both int limits check that no
    // out-of-range value is used as an index.
    for (int code : {19, 20, 1000, -1, -2, -19, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(soundErrorText(code), "Unknown error") << code;
}
