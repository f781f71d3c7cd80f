// The MP3 reader's shortcut past FFmpeg (audio/music_decoder.h: plainlyMp3): every
// file it takes, FFmpeg's own probe names "mp3"; what it leaves (other names,
// other containers, an ID3 tag before FLAC, a few frames) is FFmpeg's to decide.
#include "audio/music_decoder.h"
#include "facts/data_files.h"
#include "platform/file_check.h"
#include "support/run_program.h"
#include "support/sound_test_mp3.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string dir() {
    // The static initializer runs on the first call alone, so all the fixtures land in one folder.
    static const std::string d = canopy_test::tempDir("mp3_sniff");
    return d;
}

// FFmpeg's name of the file's format, or "" when it does not open it.
std::string ffmpegFormat(const std::string& path) {
    AVFormatContext* format = nullptr;
    // With no input format given, FFmpeg probes the file itself. On failure it frees the context
    // and nulls the pointer, so the early return has nothing to close.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return "";
    // Copied while the context is still open: closing frees it and sets `format` to null.
    std::string name = format->iformat->name;
    avformat_close_input(&format);
    return name;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened reads as an
    // empty string, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir() + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(Mp3Sniff, FfmpegNamesMp3WhateverItTakesAndDecidesTheRest) {
    // Some cases make FFmpeg fail on purpose; this setting holds for the whole process.
    av_log_set_level(AV_LOG_QUIET);
    const auto tone = canopy_test::sineWave(440.0, 0.5, 1.0, 44100);
    const std::string plain = canopy_test::makeMp3(dir(), "plain", 44100, 1, tone);
    const std::string low = canopy_test::makeMp3(
        dir(), "low", 22050, 1, canopy_test::sineWave(440.0, 0.5, 1.0, 22050), "-b 64");
    const std::string lowest = canopy_test::makeMp3(
        dir(), "lowest", 11025, 1, canopy_test::sineWave(440.0, 0.5, 1.0, 11025), "-b 32");
    const std::string tagged = canopy_test::makeMp3(dir(), "tagged", 44100, 1, tone,
                                                    "-V 2 --id3v2-only --tt Title --ta Artist");
    ASSERT_FALSE(plain.empty() || low.empty() || lowest.empty() || tagged.empty());
    const std::string mp3 = bytesOf(plain);
    const std::string wav = dir() + "/tone.wav";
    ASSERT_TRUE(canopy_test::writeWav(wav, 44100, 1, tone));
    const std::string flac = dir() + "/tone.flac";
    // Must succeed before the cases are built: without the FLAC bytes, flac.mp3 would hold just
    // the ten bytes of the tag.
    ASSERT_EQ(
        std::system(("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' '" + flac + "'").c_str()),
        0);
    // An empty ID3v2.4 tag in front.
    const std::string emptyTag("ID3\x04\x00\x00\x00\x00\x00\x00", 10);

    // The two answers are separate. A file the shortcut takes must be "mp3" to FFmpeg, but one it
    // leaves may be too: tone.bin has the same bytes as LOUD.MP3 and is left for its name,
    // short.mp3 for its 2000 bytes.
    struct Case {
        const char* what;
        std::string path;
        bool plain;         // the shortcut takes it
        const char* ffmpeg; // FFmpeg's own name of it ("" for none)
    } cases[] = {
        {"the soundtrack", canopy_test::binDir() + "/" + canopy::files::kMusic, true, "mp3"},
        {"MPEG-1 at 44100 Hz", plain, true, "mp3"},
        {"MPEG-2 at 22050 Hz", low, true, "mp3"},
        {"MPEG-2.5 at 11025 Hz", lowest, true, "mp3"},
        {"VBR behind an ID3v2 tag", tagged, true, "mp3"},
        {"named in capitals", write("LOUD.MP3", mp3), true, "mp3"},
        {"named otherwise", write("tone.bin", mp3), false, "mp3"},
        {"a few frames", write("short.mp3", mp3.substr(0, 2000)), false, "mp3"},
        {"a WAV named .mp3", write("wave.mp3", bytesOf(wav)), false, "wav"},
        {"FLAC behind an ID3v2 tag", write("flac.mp3", emptyTag + bytesOf(flac)), false, "flac"},
        {"words named .mp3", write("words.mp3", "these are words, not music\n"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const canopy::ReadFile file = canopy::openReadFile(c.path.c_str());
        ASSERT_TRUE(file);
        EXPECT_EQ(canopy::plainlyMp3(file.fd(), c.path), c.plain);
        // Opens the path afresh, so whatever position the check above left on its descriptor does
        // not matter here.
        EXPECT_EQ(ffmpegFormat(c.path), c.ffmpeg);
    }
}
