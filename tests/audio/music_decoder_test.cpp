// Music in any common format: a tone that begins at 1 s, written as WAV and
// encoded with the ffmpeg command line tool to FLAC, Ogg Vorbis, Opus and
// M4A/AAC at other rates and channel counts, decoded for the analyser and
// seeked as the sound layer does; MP3 stays on libmpg123; a damaged container
// gives its one line.
#include "audio/audio_analysis.h"
#include "audio/music_decoder.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace canopy;
using canopy_test::bandHz;

namespace {

std::string dir() {
    static const std::string d = canopy_test::tempDir("music_decoder");
    return d;
}

// 3 s at `rate`, `channels` alike: silence to 1 s, then band 67's tone at 0.5.
std::vector<float> lateTone(int rate, int channels) {
    std::vector<float> frames(static_cast<size_t>(3 * rate * channels), 0.0f);
    for (long i = rate; i < 3L * rate; ++i)
        for (int c = 0; c < channels; ++c)
            frames[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * bandHz(67) * i / rate));
    return frames;
}

// The WAV of lateTone encoded by ffmpeg with `codec` into NAME; "" when it failed.
std::string encode(const std::string& name, int rate, int channels, const std::string& codec) {
    const std::string wav = dir() + "/" + name + ".source.wav";
    const std::string out = dir() + "/" + name;
    if (!canopy_test::writeWav(wav, rate, channels, lateTone(rate, channels)))
        return "";
    if (codec.empty())
        return std::rename(wav.c_str(), out.c_str()) == 0 ? out : "";
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a " + codec + " '" + out + "'";
    return std::system(command.c_str()) == 0 ? out : "";
}

} // namespace

TEST(MusicDecoder, EveryCommonFormatPlaysAndAnalyses) {
    struct Case {
        const char* name;
        const char* codec; // ffmpeg's encoder; empty: the WAV itself
        int rate, channels;
        const char* format; // FFmpeg's name of the container
        int decodedRate;    // Opus always decodes at 48 kHz
    } cases[] = {
        {"tone.wav", "", 44100, 2, "wav", 44100},
        {"tone.flac", "flac", 48000, 1, "flac", 48000},
        {"tone.ogg", "libvorbis", 22050, 2, "ogg", 22050},
        {"tone.opus", "libopus", 48000, 2, "ogg", 48000},
        {"tone.m4a", "aac", 32000, 1, "mov,mp4,m4a,3gp,3g2,mj2", 32000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = encode(c.name, c.rate, c.channels, c.codec);
        ASSERT_FALSE(file.empty()) << "ffmpeg could not make the fixture";

        MusicDecoder decoder;
        std::string error;
        ASSERT_TRUE(decoder.open(file, error)) << error;
        EXPECT_EQ(decoder.format(), c.format);
        EXPECT_EQ(decoder.rate(), c.decodedRate);
        EXPECT_EQ(decoder.channels(), c.channels);

        // The analyser hears the tone from 1 s, at its level, and silence before.
        std::vector<float> mono;
        ASSERT_TRUE(decodeMonoMix(file, mono, error)) << error;
        EXPECT_NEAR(static_cast<double>(mono.size()) / kAnalysisRate, 3.0, 0.05);
        float bands[kSpectrumBands];
        spectrumAt(mono, kAnalysisRate / 2, bands);
        EXPECT_LT(bands[67], 0.02f);
        spectrumAt(mono, 2 * kAnalysisRate, bands);
        EXPECT_NEAR(bands[67], 0.5f, 0.05f);

        // A seek as the sound layer makes one: forward to 2 s, back to 0.5 s.
        std::vector<float> frames(static_cast<size_t>(1024 * decoder.channels()));
        ASSERT_TRUE(decoder.seek(2LL * decoder.rate()));
        ASSERT_EQ(decoder.read(frames.data(), 1024), 1024);
        float loudest = 0.0f;
        for (float s : frames)
            loudest = std::max(loudest, std::abs(s));
        EXPECT_GT(loudest, 0.4f) << "at 2 s the tone plays";
        ASSERT_TRUE(decoder.seek(decoder.rate() / 2));
        ASSERT_EQ(decoder.read(frames.data(), 1024), 1024);
        loudest = 0.0f;
        for (float s : frames)
            loudest = std::max(loudest, std::abs(s));
        EXPECT_LT(loudest, 0.05f) << "at 0.5 s it is still silent";
        EXPECT_FALSE(decoder.seek(10LL * decoder.rate())) << "past the end";
        EXPECT_EQ(decoder.read(frames.data(), 1024), 0);
    }
}

TEST(MusicDecoder, Mp3StaysOnTheMp3Reader) {
    const std::string mp3 = canopy_test::makeMp3(dir(), "tone", 44100, 2, lateTone(44100, 2));
    ASSERT_FALSE(mp3.empty());
    MusicDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.open(mp3, error)) << error;
    EXPECT_EQ(decoder.format(), "mp3");
}

TEST(MusicDecoder, DamagedFilesGiveOneLineWithTheReason) {
    const std::string header = dir() + "/header.wav"; // a RIFF header and nothing after
    std::ofstream(header, std::ios::binary) << std::string("RIFF\x24\x00\x00\x00WAVEjunk", 16);
    const std::string noise = dir() + "/noise.mp3"; // neither a container nor MP3
    std::ofstream(noise, std::ios::binary) << std::string(5000, 'x');
    const std::string empty = dir() + "/empty.ogg";
    std::ofstream{empty};
    struct Case {
        std::string file;
        const char* reason; // the start of the phrase
    } cases[] = {
        {header, "cannot read it: "},
        {noise, "not an MP3 stream"},
        {empty, ""},
        {dir() + "/missing.flac", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MusicDecoder decoder;
        std::string error;
        EXPECT_FALSE(decoder.open(c.file, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        std::vector<float> mono;
        std::string line;
        EXPECT_FALSE(decodeMonoMix(c.file, mono, line));
        EXPECT_EQ(line.rfind(c.file + ": ", 0), 0u) << line;
    }
}
