// The real sound layer on its silent steady-clock output (and the SDL fallback to
// it): the live spectrum, the stream's start, end and seeking, the playhead's
// pace, and the error codes. MP3s are made in the test with lame.
#include "audio/audio_analysis.h"
#include "sound/sound_player.h"
#include "sound/sound_stream.h"
#include "support/scoped_env.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

using namespace canopy;
using canopy_test::bandHz;
using canopy_test::makeMp3;
using canopy_test::sineWave;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = kAnalysisRate;

std::vector<float> noise(double seconds, double amplitude) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    std::uint32_t state = 12345;
    for (float& v : s) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(amplitude * ((state >> 8) / 8388608.0 - 1.0));
    }
    return s;
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

float largestAwayFrom(const float* bands, int k, int distance) {
    float most = 0.0f;
    for (int j = 0; j < kSpectrumBands; ++j)
        if (std::abs(j - k) >= distance)
            most = std::max(most, bands[j]);
    return most;
}

float largest(const float* bands) {
    return *std::max_element(bands, bands + kSpectrumBands);
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// The MP3s the tests here use, each made on first use and kept for the run.
struct Fixtures {
    std::string dir = canopy_test::tempDir("sound_system");

    using Maker = std::string (*)(const std::string& dir);
    static const std::string& once(Maker make) {
        static std::map<Maker, std::string> made;
        auto it = made.find(make);
        if (it == made.end())
            it = made.emplace(make, make(files().dir)).first;
        return it->second;
    }
    static const Fixtures& files() {
        static Fixtures f;
        return f;
    }

    const std::string& tone() const {
        return once([](const std::string& d) {
            return makeMp3(d, "tone", kRate, 1, sineWave(bandHz(67), 0.5, 2.0, kRate));
        });
    }
    const std::string& loud() const {
        return once([](const std::string& d) {
            return makeMp3(d, "loud", kRate, 1, sineWave(bandHz(162), 0.99, 2.0, kRate));
        });
    }
    const std::string& silence() const {
        return once([](const std::string& d) {
            return makeMp3(d, "silence", kRate, 1, std::vector<float>(kRate, 0.0f));
        });
    }
    // Band 40 for half a second, then band 100 for half a second, then the end.
    const std::string& twoTones() const {
        return once([](const std::string& d) {
            return makeMp3(d, "two_tones", kRate, 1,
                           concat(sineWave(bandHz(40), 0.5, 0.5, kRate),
                                  sineWave(bandHz(100), 0.5, 0.5, kRate)));
        });
    }
    const std::string& noisy() const {
        return once(
            [](const std::string& d) { return makeMp3(d, "noise", kRate, 1, noise(3.0, 0.5)); });
    }
    const std::string& click() const {
        return once([](const std::string& d) {
            std::vector<float> pcm(2 * kRate, 0.0f);
            for (int i = 0; i < 4; ++i)
                pcm[static_cast<size_t>(kRate + i)] = 0.9f;
            return makeMp3(d, "click", kRate, 1, pcm);
        });
    }
    const std::string& lowRate() const {
        return once([](const std::string& d) {
            return makeMp3(d, "low_rate", 22050, 1, sineWave(bandHz(67), 0.5, 2.0, 22050),
                           "-b 64 --resample 22.05");
        });
    }
};

const Fixtures& files() {
    return Fixtures::files();
}

class RealSound : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(files().tone().empty()) << "lame could not encode the fixtures";
        sound.setOutput(kSoundOutputNone);
        ASSERT_TRUE(sound.init(44100, 32, 0));
        sound.setUnitActive(sound.fftUnit(), true);
    }

    // Opens `path`, seeks to `seconds` and plays it; paused keeps the playhead there.
    SoundStream* play(const std::string& path, double seconds = 0.0, bool paused = false) {
        SoundStream* stream = sound.openStream(path.c_str(), 304, 0, 0);
        EXPECT_NE(stream, nullptr) << path;
        if (!stream)
            return nullptr;
        if (seconds > 0.0) {
            EXPECT_TRUE(sound.seekStream(stream, seconds));
        }
        EXPECT_EQ(sound.playStream(kSoundAnyChannel, stream, nullptr, paused), 0);
        return stream;
    }

    SoundPlayer sound;
};

} // namespace

TEST_F(RealSound, SineAtABandCentreReadsItsAmplitudeAndItsNeighboursReadLow) {
    // Paused right after a seek: the spectrum is that of the second before 1.0 s.
    SoundStream* stream = play(files().tone(), 1.0, true);
    const float* bands = sound.spectrum();
    ASSERT_NE(bands, nullptr);
    EXPECT_NEAR(bands[67], 0.5, 0.05);
    EXPECT_NEAR(bands[66], 0.25, 0.05); // the Hann window's main lobe
    EXPECT_NEAR(bands[68], 0.25, 0.05);
    EXPECT_LT(largestAwayFrom(bands, 67, 2), 0.02);
    sound.closeStream(stream);

    stream = play(files().loud(), 1.0, true);
    bands = sound.spectrum();
    EXPECT_GE(bands[162], 0.95f);
    EXPECT_LE(largest(bands), 1.0f);
    EXPECT_LT(largestAwayFrom(bands, 162, 2), 0.02);
    sound.closeStream(stream);

    stream = play(files().silence(), 0.5, true);
    EXPECT_EQ(largest(sound.spectrum()), 0.0f);
    sound.closeStream(stream);
}

TEST_F(RealSound, SpectrumIsZeroWithoutMusicOrAnalyserAndNullBeforeInit) {
    EXPECT_EQ(largest(sound.spectrum()), 0.0f); // no stream on the channel
    SoundStream* stream = play(files().tone(), 1.0, true);
    EXPECT_GT(largest(sound.spectrum()), 0.4f);
    sound.freeUnit(sound.fftUnit());
    EXPECT_EQ(largest(sound.spectrum()), 0.0f);
    sound.setUnitActive(sound.fftUnit(), true);
    sound.closeStream(stream);
    EXPECT_EQ(largest(sound.spectrum()), 0.0f);

    // Before the music plays: the window before sample 0 is silence.
    stream = play(files().tone(), 0.0, true);
    EXPECT_EQ(largest(sound.spectrum()), 0.0f);
    EXPECT_DOUBLE_EQ(sound.playheadSeconds(), 0.0);

    sound.close();
    EXPECT_EQ(sound.spectrum(), nullptr);
    EXPECT_EQ(sound.lastError(), kSoundNotInitialised);
}

TEST_F(RealSound, StreamStartsAtItsBeginningPlaysInRealTimeAndDoesNotLoop) {
    play(files().twoTones());
    Clock::time_point started = Clock::now();
    auto at = [&](double seconds) {
        std::this_thread::sleep_until(started + std::chrono::duration<double>(seconds));
        std::vector<float> bands(sound.spectrum(), sound.spectrum() + kSpectrumBands);
        return bands;
    };
    auto first = at(0.25);
    // Against the time actually passed: a loaded machine may wake the test late.
    double heard = sound.playheadSeconds();
    EXPECT_NEAR(heard, std::chrono::duration<double>(Clock::now() - started).count(), 0.02);
    EXPECT_NEAR(first[40], 0.5, 0.05);
    EXPECT_LT(first[100], 0.02);
    auto second = at(0.75);
    EXPECT_NEAR(second[100], 0.5, 0.05);
    EXPECT_LT(second[40], 0.02);
    // After the end: silence, and no return of the first tone.
    for (double t : {1.1, 1.3, 1.5})
        EXPECT_EQ(largest(at(t).data()), 0.0f) << t;
    EXPECT_NEAR(sound.playheadSeconds(), 1.0, 1e-3);
}

TEST_F(RealSound, SilentOutputPlayheadFollowsTheSteadyClock) {
    play(files().tone());
    sleepSeconds(0.1);
    Clock::time_point t0 = Clock::now();
    double p0 = sound.playheadSeconds();
    sleepSeconds(0.8);
    Clock::time_point t1 = Clock::now();
    double p1 = sound.playheadSeconds();
    double wall = std::chrono::duration<double>(t1 - t0).count();
    EXPECT_NEAR((p1 - p0) / wall, 1.0, 0.01);

    // Pausing stops it; the playhead never runs backwards.
    sound.setPaused(0, true);
    double held = sound.playheadSeconds();
    sleepSeconds(0.1);
    EXPECT_DOUBLE_EQ(sound.playheadSeconds(), held);
    sound.setPaused(0, false);
    Clock::time_point resumed = Clock::now();
    sleepSeconds(0.1);
    EXPECT_NEAR(sound.playheadSeconds(),
                held + std::chrono::duration<double>(Clock::now() - resumed).count(), 0.02);
}

TEST_F(RealSound, SeekingIsSampleAccurate) {
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(decodeMonoMix(files().noisy(), mono, error)) << error;
    std::vector<float> expected(kSpectrumBands), shifted(kSpectrumBands);
    for (long frame : {300L, 1024L, 1152L, 20000L, 44100L, 70001L, 100003L, 130000L}) {
        SCOPED_TRACE(frame);
        SoundStream* stream = play(files().noisy(), static_cast<double>(frame) / kRate, true);
        EXPECT_DOUBLE_EQ(sound.playheadSeconds(), static_cast<double>(frame) / kRate);
        spectrumAt(mono, frame, expected.data());
        spectrumAt(mono, frame + 1, shifted.data());
        const float* live = sound.spectrum();
        float differs = 0.0f, offByOne = 0.0f;
        for (int k = 0; k < kSpectrumBands; ++k) {
            differs = std::max(differs, std::fabs(live[k] - expected[static_cast<size_t>(k)]));
            offByOne = std::max(offByOne, std::fabs(live[k] - shifted[static_cast<size_t>(k)]));
        }
        EXPECT_LT(differs, 1e-6f);
        EXPECT_GT(offByOne, 5e-5f); // one sample off would show
        sound.closeStream(stream);
    }
    // Past the end: refused, and nothing plays.
    SoundStream* stream = sound.openStream(files().noisy().c_str(), 304, 0, 0);
    EXPECT_FALSE(sound.seekStream(stream, 3.5));
    EXPECT_EQ(sound.playStream(kSoundAnyChannel, stream, nullptr, false), 0);
    EXPECT_EQ(largest(sound.spectrum()), 0.0f);
}

TEST_F(RealSound, AudioVisualOffsetShiftsWhatTheAnalyserReadsBySamples) {
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(decodeMonoMix(files().noisy(), mono, error)) << error;
    struct Restore {
        ~Restore() { setAudioVisualOffset(0.0); }
    } restore;
    // Played from the start and paused past a second, so the music both a second
    // before and a little after the playhead has been decoded.
    SoundStream* stream = play(files().noisy());
    sleepSeconds(1.2);
    ASSERT_TRUE(sound.setPaused(0, true));
    double heard = sound.playheadSeconds();
    long playhead = static_cast<long>(std::floor(heard * kRate + 1e-6));
    std::vector<float> expected(kSpectrumBands), shifted(kSpectrumBands);
    // Milliseconds of offset and the samples they move the window back by (whole
    // samples here; a millisecond is 44.1 of them).
    const std::vector<std::pair<int, long>> cases = {{0, 0},     {10, 441},     {-10, -441},
                                                     {40, 1764}, {-150, -6615}, {1000, 44100}};
    for (const auto& [ms, samples] : cases) {
        SCOPED_TRACE(ms);
        setAudioVisualOffset(ms / 1000.0);
        spectrumAt(mono, playhead - samples, expected.data());
        spectrumAt(mono, playhead - samples + 1, shifted.data());
        const float* live = sound.spectrum();
        float differs = 0.0f, offByOne = 0.0f;
        for (int k = 0; k < kSpectrumBands; ++k) {
            differs = std::max(differs, std::fabs(live[k] - expected[static_cast<size_t>(k)]));
            offByOne = std::max(offByOne, std::fabs(live[k] - shifted[static_cast<size_t>(k)]));
        }
        EXPECT_LT(differs, 1e-6f);
        EXPECT_GT(offByOne, 5e-5f);
        // The sound itself does not move: only the picture's reading of it.
        EXPECT_DOUBLE_EQ(sound.playheadSeconds(), heard);
    }
    sound.closeStream(stream);

    // A picture ahead of the sound goes quiet where the music ends, not later.
    setAudioVisualOffset(-0.1);
    stream = play(files().noisy(), 2.95, true);
    sleepSeconds(0.1);
    EXPECT_EQ(largest(sound.spectrum()), 0.0f);
    sound.closeStream(stream);
}

TEST_F(RealSound, ClickAtOneSecondIsAnalysedAtOneSecond) {
    // The analysed energy of a click peaks when it sits mid-window, 512 samples
    // before the playhead; probe playheads around that point.
    long best = 0;
    float bestEnergy = -1.0f;
    for (long playhead = kRate + 512 - 160; playhead <= kRate + 512 + 160; playhead += 4) {
        SoundStream* stream = play(files().click(), static_cast<double>(playhead) / kRate, true);
        const float* bands = sound.spectrum();
        float energy = 0.0f;
        for (int k = 0; k < kSpectrumBands; ++k)
            energy += bands[k] * bands[k];
        if (energy > bestEnergy) {
            bestEnergy = energy;
            best = playhead;
        }
        sound.closeStream(stream);
    }
    EXPECT_GT(bestEnergy, 0.0f);
    EXPECT_NEAR(best - 512, kRate + 2, kRate / 1000);
}

TEST_F(RealSound, OtherSampleRatesKeepBandsAndTime) {
    SoundStream* stream = play(files().lowRate(), 1.0, true);
    EXPECT_DOUBLE_EQ(sound.playheadSeconds(), 1.0);
    const float* bands = sound.spectrum();
    EXPECT_NEAR(bands[67], 0.5, 0.05);
    EXPECT_LT(largestAwayFrom(bands, 67, 2), 0.05);
    sound.closeStream(stream);

    play(files().lowRate());
    Clock::time_point started = Clock::now();
    sleepSeconds(0.5);
    // Against the time actually passed: a loaded machine may wake the test late.
    EXPECT_NEAR(sound.playheadSeconds(),
                std::chrono::duration<double>(Clock::now() - started).count(), 0.02);
}

// Music that is not MP3 plays and is analysed as an MP3 is: a tone at band 67's
// centre in each common format, at other rates and channel counts (encoded with
// the ffmpeg command line tool), and a WAV with a broken header refused with
// its reason.
TEST_F(RealSound, EveryCommonFormatPlaysAndIsAnalysed) {
    const std::string dir = canopy_test::tempDir("sound_formats");
    struct Case {
        const char* name;
        const char* codec; // ffmpeg's encoder; empty: the WAV itself
        int rate, channels;
    } cases[] = {
        {"tone.wav", "", 48000, 2},         {"tone.ogg", "libvorbis", 22050, 1},
        {"tone.opus", "libopus", 48000, 2}, {"tone.flac", "flac", 44100, 1},
        {"tone.m4a", "aac", 32000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> mono = sineWave(bandHz(67), 0.5, 2.0, c.rate);
        std::vector<float> frames;
        for (float v : mono)
            frames.insert(frames.end(), static_cast<size_t>(c.channels), v);
        const std::string wav = dir + "/" + c.name + ".source.wav";
        ASSERT_TRUE(canopy_test::writeWav(wav, c.rate, c.channels, frames));
        std::string file = dir + "/" + c.name;
        const std::string command = *c.codec ? "ffmpeg -nostdin -loglevel error -y -i '" + wav +
                                                   "' -c:a " + c.codec + " '" + file + "'"
                                             : "cp '" + wav + "' '" + file + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        SoundStream* stream = play(file, 1.0, true);
        ASSERT_NE(stream, nullptr);
        EXPECT_DOUBLE_EQ(sound.playheadSeconds(), 1.0);
        const float* bands = sound.spectrum();
        EXPECT_NEAR(bands[67], 0.5, 0.05);
        EXPECT_LT(largestAwayFrom(bands, 67, 2), 0.05);
        sound.closeStream(stream);
    }
    const std::string broken = dir + "/broken.wav";
    std::ofstream(broken, std::ios::binary) << std::string("RIFF\x24\x00\x00\x00WAVEjunk", 16);
    EXPECT_EQ(sound.openStream(broken.c_str(), 304, 0, 0), nullptr);
    EXPECT_EQ(sound.lastError(), kSoundFileFormat);
    EXPECT_EQ(sound.lastErrorDetail().rfind("cannot read it: ", 0), 0u) << sound.lastErrorDetail();
}

TEST_F(RealSound, RefusesWhatItCannotDoWithACode) {
    std::string junk = files().dir + "/junk.mp3";
    std::ofstream(junk) << std::string(3000, 'j');
    auto opened = [&](const std::string& path, unsigned mode = 304, int offset = 0) {
        return sound.openStream(path.c_str(), mode, offset, 0) != nullptr;
    };
    struct Case {
        const char* what;
        std::function<bool()> call;
        int code;
    };
    const std::vector<Case> cases = {
        {"set-up after init", [&] { return sound.setBufferSize(200); }, kSoundAlreadyInitialised},
        {"output after init", [&] { return sound.setOutput(2); }, kSoundAlreadyInitialised},
        {"second init", [&] { return sound.init(44100, 32, 0); }, kSoundAlreadyInitialised},
        {"missing file", [&] { return opened(files().dir + "/missing.mp3"); }, kSoundFileNotFound},
        {"not an mp3", [&] { return opened(junk); }, kSoundFileFormat},
        {"a folder", [&] { return opened(files().dir); }, kSoundFileFormat},
        {"looping", [&] { return opened(files().tone(), 304 | kSoundModeLoop); },
         kSoundInvalidParameter},
        {"offset", [&] { return opened(files().tone(), 304, 100); }, kSoundInvalidParameter},
        {"pause without stream", [&] { return sound.setPaused(0, true); }, kSoundInvalidParameter},
        {"foreign unit", [&] { return sound.setUnitActive(nullptr, true); },
         kSoundInvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(sound.lastError(), c.code);
        EXPECT_TRUE(opened(files().tone())); // a success clears the code
        EXPECT_EQ(sound.lastError(), kSoundOk);
    }

    play(files().tone());
    SoundStream* second = sound.openStream(files().tone().c_str(), 304, 0, 0);
    EXPECT_EQ(sound.playStream(kSoundAnyChannel, second, nullptr, false), -1);
    EXPECT_EQ(sound.lastError(), kSoundNoFreeChannel);
    EXPECT_EQ(sound.playStream(5, second, nullptr, false), -1);
    EXPECT_EQ(sound.lastError(), kSoundInvalidParameter);

    sound.close();
    EXPECT_EQ(sound.openStream(files().tone().c_str(), 304, 0, 0), nullptr);
    EXPECT_EQ(sound.lastError(), kSoundNotInitialised);
    EXPECT_EQ(sound.playStream(kSoundAnyChannel, nullptr, nullptr, false), -1);
    EXPECT_EQ(sound.lastError(), kSoundNotInitialised);
}

TEST(SoundStreamOutput, PlaysTheFilesOwnChannels) {
    auto left = sineWave(bandHz(67), 0.5, 0.5, kRate);
    std::vector<float> stereo;
    for (float v : left) {
        stereo.push_back(v);
        stereo.push_back(0.0f);
    }
    std::string dir = canopy_test::tempDir("sound_stream");
    std::string leftOnly = makeMp3(dir, "left", kRate, 2, stereo);
    std::string mono = makeMp3(dir, "mono", kRate, 1, left);
    ASSERT_FALSE(leftOnly.empty());
    ASSERT_FALSE(mono.empty());

    auto energies = [](const std::string& path) {
        SoundStream stream;
        std::string error;
        EXPECT_TRUE(stream.decoder.open(path, error)) << error;
        stream.start(kRate, 2);
        std::vector<float> out(2 * 8000);
        EXPECT_EQ(stream.pull(out.data(), 8000), 8000);
        double l = 0, r = 0, diff = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            l += out[i] * out[i];
            r += out[i + 1] * out[i + 1];
            diff += (out[i] - out[i + 1]) * (out[i] - out[i + 1]);
        }
        return std::vector<double>{l, r, diff};
    };
    auto s = energies(leftOnly);
    EXPECT_GT(s[0], 100.0);
    EXPECT_LT(s[1], s[0] * 1e-3); // stereo stays stereo: the right channel is silent
    auto m = energies(mono);
    EXPECT_GT(m[0], 100.0);
    EXPECT_EQ(m[2], 0.0); // a mono file sounds the same on both sides
}

TEST(SoundFallback, NoAudioDeviceGivesOneLineAndASteadyPlayhead) {
    ASSERT_FALSE(files().tone().empty());
    canopy_test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    driver.set("PULSE_SERVER", "unix:/nonexistent/pulse");
    SoundPlayer sound;
    ::testing::internal::CaptureStderr();
    bool ok = sound.init(44100, 32, 0);
    std::string printed = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(ok);
    EXPECT_TRUE(sound.silent());
    EXPECT_EQ(printed.rfind("canopy: sound is off: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(printed.back(), '\n');

    SoundStream* stream = sound.openStream(files().tone().c_str(), 304, 0, 0);
    ASSERT_EQ(sound.playStream(kSoundAnyChannel, stream, nullptr, false), 0);
    sound.setUnitActive(sound.fftUnit(), true);
    Clock::time_point t0 = Clock::now();
    sleepSeconds(0.5);
    double played = sound.playheadSeconds();
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_NEAR(played / wall, 1.0, 0.02);
    EXPECT_NEAR(sound.spectrum()[67], 0.5, 0.05); // the accents go on
}

// SDL's audio is stopped on a thread of its own after an open that found no device
// (the stop waits up to 0.1 s for SDL's device watch): the next start waits for
// that stop, and nothing it does is printed.
TEST(SoundFallback, SdlStartsAgainRightAfterAnOpenThatFoundNoDevice) {
    canopy_test::ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
    driver.set("PULSE_SERVER", "unix:/nonexistent/pulse");
    std::string first;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SoundPlayer sound;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(sound.init(44100, 32, 0));
        const bool silent = sound.silent();
        sound.close();
        const std::string printed = ::testing::internal::GetCapturedStderr();
        if (!silent)
            continue; // a device answered: nothing was stopped late
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        if (i == 0)
            first = printed;
        EXPECT_EQ(printed, first);
    }
}

TEST(SoundFallback, AudioLibraryChatterNeverReachesStandardError) {
    // ALSA lists every device it fails to open; with or without a card, only our
    // own line (or nothing, when a device opened) may appear.
    canopy_test::ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
    driver.set("PULSE_SERVER", "unix:/nonexistent/pulse");
    SoundPlayer sound;
    ::testing::internal::CaptureStderr();
    bool ok = sound.init(44100, 32, 0);
    sound.close();
    std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
    if (!printed.empty()) {
        EXPECT_EQ(printed.rfind("canopy: sound is off: ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
}
