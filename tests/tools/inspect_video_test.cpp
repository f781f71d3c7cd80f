// canopy-inspect video: the one-line summary of a recording written in the test,
// with and without sound; films whose streams change part way and an hour of
// sound in a small file, through canopy-inspect video and flashes; and the
// refusals (exit 1 with one line for what is not a recording, a named pipe
// included, the name's control characters escaped; exit 2 for bad arguments).
#include "media/output_target.h"
#include "media/recording_writer.h"
#include "support/address_limit.h"
#include "support/film_maker.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sys/stat.h>

using canopy_test::ProgramResult;

namespace {

ProgramResult inspectVideo(std::vector<std::string> args) {
    args.insert(args.begin(), {canopy_test::binDir() + "/canopy-inspect", "video"});
    return canopy_test::runProgram(args);
}

// `frames` grey frames of 320 x 240 at `fps`; with sound, a quiet 440 Hz tone in
// stereo at 48 kHz over the same time; the container's comment as given.
std::string makeMovie(const std::string& path, int fps, int frames, bool sound,
                      const std::string& comment = "") {
    canopy::OutputTarget target;
    std::string error;
    if (!canopy::parseOutputTarget(path, target, error))
        return error;
    canopy::VideoSettings settings;
    settings.sourceWidth = settings.width = 320;
    settings.sourceHeight = settings.height = 240;
    settings.fps = fps;
    settings.comment = comment;
    if (sound) {
        settings.audioRate = 48000;
        settings.audioChannels = 2;
    }
    canopy::RecordingWriter writer;
    if (!writer.open(target, settings, error))
        return error;
    if (sound) {
        const long samples = 48000L * frames / fps;
        std::vector<float> tone(static_cast<size_t>(samples) * 2);
        for (long i = 0; i < samples; ++i)
            tone[static_cast<size_t>(2 * i)] = tone[static_cast<size_t>(2 * i + 1)] =
                static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0));
        writer.setAudio(std::move(tone));
    }
    for (int n = 0; n < frames; ++n) {
        std::vector<std::uint8_t> rgba = writer.frameBuffer();
        std::fill(rgba.begin(), rgba.end(), static_cast<std::uint8_t>(10 * n));
        if (!writer.addFrame(std::move(rgba)))
            return writer.failure();
    }
    return writer.finish(error) ? "" : error;
}

} // namespace

TEST(InspectVideo, PrintsWhatTheRecordingHoldsOnOneLine) {
    const std::string dir = canopy_test::tempDir("inspect_video");
    struct Case {
        const char* name;
        int fps, frames;
        bool sound;
        const char* comment;
        const char* line;
    } cases[] = {
        // Untagged and not 800 x 600: drawn at 800 x 600 and scaled, as films were
        // before they were drawn at their own size and as --scale-up makes them.
        {"toned.mkv", 24, 36, true, "", "320 240 24 36 h264 aac 48000 1.500000 cfr scaled\n"},
        {"toned.mp4", 60, 90, true, "", "320 240 60 90 h264 aac 48000 1.500000 cfr scaled\n"},
        {"silent.mp4", 30, 20, false, "", "320 240 30 20 h264 none 0 0.000000 cfr scaled\n"},
        // The comment a film drawn at its own size carries, in either container.
        {"native.mp4", 30, 20, false, canopy::kNativePictureNote,
         "320 240 30 20 h264 none 0 0.000000 cfr native\n"},
        {"native.mkv", 30, 20, true, canopy::kNativePictureNote,
         "320 240 30 20 h264 aac 48000 0.666667 cfr native\n"},
        // Another comment says nothing of the picture.
        {"other.mkv", 30, 20, false, "made elsewhere",
         "320 240 30 20 h264 none 0 0.000000 cfr scaled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_EQ(makeMovie(path, c.fps, c.frames, c.sound, c.comment), "");
        ProgramResult r = inspectVideo({path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.line);
    }
}

TEST(InspectVideo, RefusesWhatIsNotARecording) {
    const std::string dir = canopy_test::tempDir("inspect_video_bad");
    std::ofstream(dir + "/noise.mkv") << std::string(3000, '\x1a');
    ASSERT_TRUE(canopy_test::writePng(dir + "/still.png", 4, 4, 3, std::vector<std::uint8_t>(48)));
    ASSERT_EQ(mkfifo((dir + "/pipe.mkv").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::string shown; // the name as the message prints it
        const char* says;
    } cases[] = {
        {"noise.mkv", "noise.mkv", "cannot"},
        {"still.png", "still.png", "cannot"},
        {"absent.mp4", "absent.mp4", "cannot open as a movie"},
        {"pipe.mkv", "pipe.mkv", "is a named pipe, not a regular file"},
        {"two\nlines\x1b[2J.mp4", "two\\nlines\\x1b[2J.mp4", "cannot open as a movie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        for (const char* command : {"video", "flashes"}) {
            ProgramResult r = canopy_test::runProgram(
                {canopy_test::binDir() + "/canopy-inspect", command, dir + "/" + c.name});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(dir + "/" + c.shown + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    ProgramResult none = inspectVideo({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("usage: canopy-inspect video FILE"), std::string::npos);
}

TEST(InspectVideo, FilmsWhoseStreamsChangePartWay) {
    // Sound from stereo to mono and from mono to stereo (MP3), pictures from one
    // size to another (Motion JPEG), in Matroska: both commands read them to the
    // end, and the sound's seconds are those its packets hold.
    const std::string dir = canopy_test::tempDir("inspect_video_changes");
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> sound; // channels, seconds
        std::vector<int> widths;                   // of each second of pictures
        const char* line;                          // what video prints before the seconds
    } cases[] = {
        {"stereo_to_mono.mkv",
         {{2, 2.0}, {1, 1.0}},
         {160, 160, 160},
         "160 120 10 30 mjpeg mp3 44100 "},
        {"mono_to_stereo.mkv",
         {{1, 1.0}, {2, 2.0}},
         {160, 160, 160},
         "160 120 10 30 mjpeg mp3 44100 "},
        {"size_change.mkv", {}, {160, 320, 96}, "160 120 10 30 mjpeg none 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        canopy_test::FilmMaker maker;
        ASSERT_TRUE(maker.open(path, "matroska"));
        const int video = maker.addVideo("mjpeg", c.widths[0], c.widths[0] * 3 / 4,
                                         AV_PIX_FMT_YUVJ420P, AVRational{1, 10});
        const int audio =
            c.sound.empty() ? -1 : maker.addAudio("libmp3lame", 44100, c.sound[0].first);
        ASSERT_TRUE(video >= 0 && maker.begin()) << maker.error();
        int n = 0;
        for (int width : c.widths)
            for (int i = 0; i < 10; ++i, ++n) {
                const int height = width * 3 / 4;
                std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3,
                                              static_cast<std::uint8_t>(n % 2 ? 200 : 20));
                ASSERT_TRUE(maker.picture(video, rgb, width, height, n, AV_PIX_FMT_YUVJ420P));
            }
        for (const auto& [channels, seconds] : c.sound)
            ASSERT_TRUE(maker.tone(audio, 44100, channels, seconds)) << maker.error();
        ASSERT_TRUE(maker.finish()) << maker.error();

        ProgramResult r = inspectVideo({path});
        EXPECT_EQ(r.status, 0) << r.err;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6f",
                      audio >= 0 ? maker.soundSeconds(audio) : 0.0);
        EXPECT_EQ(r.out, c.line + std::string(seconds) + " cfr scaled\n");
        EXPECT_EQ(r.err, "");

        // Every picture analysed, whatever its size: a flash each 0.2 s fails.
        r = canopy_test::runProgram({canopy_test::binDir() + "/canopy-inspect", "flashes", path});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("\nmax 10 at 0.10\n"), std::string::npos) << r.out; // transitions
        EXPECT_EQ(r.err, "");
    }
}

TEST(InspectVideo, AnHourOfSoundInASmallFileUnderAMemoryLimit) {
    if (!canopy_test::addressLimitUsable())
        GTEST_SKIP() << "no address-space limit under a sanitizer";
    // One silent AAC packet repeated for an hour: 3 MB of file, 1.4 GB as floats.
    const std::string path = canopy_test::tempDir("inspect_video_hour") + "/hour.mkv";
    canopy_test::FilmMaker maker;
    ASSERT_TRUE(maker.open(path, "matroska"));
    const int video = maker.addVideo("mjpeg", 64, 48, AV_PIX_FMT_YUVJ420P, AVRational{1, 10});
    const int audio = maker.addAudio("aac", 48000, 2);
    ASSERT_TRUE(video >= 0 && audio >= 0 && maker.begin()) << maker.error();
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(maker.picture(video, std::vector<std::uint8_t>(64 * 48 * 3), 64, 48, n,
                                  AV_PIX_FMT_YUVJ420P));
    ASSERT_TRUE(maker.repeatedSilence(audio, 3600.0)) << maker.error();
    ASSERT_TRUE(maker.finish()) << maker.error();

    // The address space the trial allowed (ulimit -v 1500000).
    ProgramResult r =
        canopy_test::runProgram({"/bin/sh", "-c", "ulimit -v 1500000; exec \"$0\" video \"$1\"",
                                 canopy_test::binDir() + "/canopy-inspect", path});
    EXPECT_EQ(r.status, 0) << r.err;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", maker.soundSeconds(audio));
    EXPECT_EQ(r.out, "64 48 10 3 mjpeg aac 48000 " + std::string(seconds) + " cfr scaled\n");
    EXPECT_EQ(r.err, "");
}
