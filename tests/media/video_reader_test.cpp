// The reader on films the recording never writes, made here with FFmpeg's
// libraries: sound whose layout or rate changes part way, pictures whose size or
// pixel format changes, variable frame rates and gaps, an hour of sound in a small
// file; and on what is no film at all (a named pipe, a folder, cut and random
// files). Each is read to its end or refused with one line. Then an 8K --crf 0
// Matroska recording, read back by our reader and by FFmpeg's with its default
// look-ahead, and the numbered frames' message when the disk is full.
#include "av/video_reader.h"
#include "media/output_target.h"
#include "media/recording_writer.h"
#include "support/address_limit.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/film_maker.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace canopy;
using canopy_test::FilmMaker;

namespace {

// A picture of `width` x `height`, RGB, all of grey level `level`.
std::vector<std::uint8_t> greyPicture(int width, int height, std::uint8_t level) {
    return std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 3, level);
}

struct OddFilm {
    const char* name;  // the file's name; its extension picks the container
    const char* video; // the picture encoder
    const char* audio; // the sound encoder, or "" for none
    // Pictures: each (width, height, pixel format) run, `frames` of them at 10 fps.
    struct Run {
        int width, height;
        AVPixelFormat format;
        int frames;
    };
    std::vector<Run> pictures;
    // Sound: each (rate, channels, seconds) stretch, one after the other.
    struct Stretch {
        int rate, channels;
        double seconds;
    };
    std::vector<Stretch> sound;
};

// Makes `film` in `dir`; "" or the problem. `soundSeconds` gets what its sound holds.
std::string makeOddFilm(const std::string& dir, const OddFilm& film, double& soundSeconds) {
    const std::string path = dir + "/" + film.name;
    const bool mkv = std::string(film.name).ends_with(".mkv");
    FilmMaker maker;
    if (!maker.open(path, mkv ? "matroska" : "mp4"))
        return maker.error();
    const OddFilm::Run& first = film.pictures.front();
    const int video =
        maker.addVideo(film.video, first.width, first.height, first.format, AVRational{1, 10});
    const int audio = *film.audio ? maker.addAudio(film.audio, film.sound.front().rate,
                                                   film.sound.front().channels)
                                  : -1;
    if (video < 0 || (*film.audio && audio < 0) || !maker.begin())
        return maker.error();
    int n = 0;
    for (const OddFilm::Run& run : film.pictures)
        for (int i = 0; i < run.frames; ++i, ++n)
            if (!maker.picture(
                    video, greyPicture(run.width, run.height, static_cast<std::uint8_t>(20 * n)),
                    run.width, run.height, n, run.format))
                return maker.error();
    for (const OddFilm::Stretch& s : film.sound)
        if (!maker.tone(audio, s.rate, s.channels, s.seconds))
            return maker.error();
    if (!maker.finish())
        return maker.error();
    soundSeconds = audio >= 0 ? maker.soundSeconds(audio) : 0.0;
    return "";
}

} // namespace

TEST(VideoReader, FilmsWhoseStreamsChangePartWayAreReadToTheirEnd) {
    const std::string dir = canopy_test::tempDir("reader_odd");
    const AVPixelFormat j420 = AV_PIX_FMT_YUVJ420P, j444 = AV_PIX_FMT_YUVJ444P;
    const OddFilm films[] = {
        {"stereo_to_mono.mkv",
         "mjpeg",
         "libmp3lame",
         {{160, 120, j420, 30}},
         {{44100, 2, 1.5}, {44100, 1, 1.5}}},
        {"stereo_to_mono.mp4",
         "mjpeg",
         "libmp3lame",
         {{160, 120, j420, 30}},
         {{44100, 2, 1.5}, {44100, 1, 1.5}}},
        {"mono_to_stereo.mkv",
         "mjpeg",
         "libmp3lame",
         {{160, 120, j420, 30}},
         {{44100, 1, 1.0}, {44100, 2, 2.0}}},
        {"rate_change.mkv",
         "mjpeg",
         "libmp3lame",
         {{160, 120, j420, 30}},
         {{44100, 2, 1.0}, {22050, 2, 1.0}, {48000, 1, 1.0}}},
        {"size_change.mkv",
         "mjpeg",
         "",
         {{160, 120, j420, 5}, {320, 240, j420, 5}, {2, 2, j420, 2}},
         {}},
        {"format_change.mkv", "mjpeg", "", {{160, 120, j420, 4}, {160, 120, j444, 4}}, {}},
        {"odd_size.mp4", "mjpeg", "", {{7, 5, j444, 3}}, {}},
    };
    for (const OddFilm& film : films) {
        SCOPED_TRACE(film.name);
        double soundSeconds = 0;
        ASSERT_EQ(makeOddFilm(dir, film, soundSeconds), "");
        const std::string path = dir + "/" + film.name;
        int frames = 0;
        for (const OddFilm::Run& run : film.pictures)
            frames += run.frames;

        // As canopy-inspect video reads it: pictures counted, sound counted.
        VideoInfo info;
        std::string error;
        ASSERT_TRUE(readVideo(path, VideoReading{}, info, error)) << error;
        EXPECT_EQ(info.frames, frames);
        EXPECT_EQ(info.width, film.pictures.front().width);
        EXPECT_NEAR(info.fps, 10.0, 1e-9);
        EXPECT_FALSE(info.variableRate);
        // Every sample at its own rate: what the packets hold, to the microsecond.
        EXPECT_NEAR(info.audioSeconds, soundSeconds, 1e-6);

        // As canopy-inspect flashes reads it: every picture, in its own size.
        VideoReading pictures;
        pictures.pictures = true;
        pictures.sound = false;
        std::vector<std::pair<int, int>> sizes;
        std::vector<double> times;
        pictures.onPicture = [&](const VideoPicture& p) {
            sizes.emplace_back(p.width, p.height);
            times.push_back(p.time);
            EXPECT_NEAR(p.rgba[0], 20 * (static_cast<int>(times.size()) - 1) % 256, 3.0);
        };
        ASSERT_TRUE(readVideo(path, pictures, info, error)) << error;
        ASSERT_EQ(sizes.size(), static_cast<size_t>(frames));
        size_t k = 0;
        for (const OddFilm::Run& run : film.pictures)
            for (int i = 0; i < run.frames; ++i, ++k) {
                EXPECT_EQ(sizes[k], std::make_pair(run.width, run.height)) << k;
                EXPECT_NEAR(times[k], k / 10.0, 1e-9) << k;
            }

        // The collecting form: the sound converted to its first layout and rate.
        VideoContents all;
        ASSERT_TRUE(readVideo(path, true, all, error)) << error;
        EXPECT_EQ(all.pictures.size(), static_cast<size_t>(frames));
        if (!film.sound.empty()) {
            EXPECT_EQ(all.soundChannels, film.sound.front().channels);
            EXPECT_EQ(all.soundRate, film.sound.front().rate);
            const double kept =
                static_cast<double>(all.sound.size() / all.soundChannels) / all.soundRate;
            EXPECT_NEAR(kept, soundSeconds, 0.01); // a resampler may hold back a few samples
        }
    }
}

TEST(VideoReader, PictureTimesAreTheFilesOwnWhateverTheRate) {
    // Steps of 10 to 90 ms, a gap of a second, and 40 ms again; the stream also says
    // nothing of a frame rate.
    const std::string path = canopy_test::tempDir("reader_vfr") + "/vfr.mkv";
    std::vector<std::int64_t> times; // ms
    for (std::int64_t t = 0; t < 2000; t += 10 + (t / 10 % 9) * 10)
        times.push_back(t);
    for (std::int64_t t = 3000; t < 4000; t += 40)
        times.push_back(t);
    FilmMaker maker;
    ASSERT_TRUE(maker.open(path, "matroska")) << maker.error();
    const int video = maker.addVideo("libx264", 64, 48, AV_PIX_FMT_YUV420P, AVRational{1, 1000});
    ASSERT_GE(video, 0) << maker.error();
    ASSERT_TRUE(maker.begin()) << maker.error();
    for (std::int64_t t : times)
        ASSERT_TRUE(maker.picture(video, greyPicture(64, 48, 90), 64, 48, t, AV_PIX_FMT_YUV420P))
            << maker.error();
    ASSERT_TRUE(maker.finish()) << maker.error();

    for (bool decode : {false, true}) {
        SCOPED_TRACE(decode ? "decoded" : "packets");
        VideoContents got;
        std::string error;
        ASSERT_TRUE(readVideo(path, decode, got, error)) << error;
        ASSERT_EQ(got.frameTimes.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(got.frameTimes[i], times[i] / 1000.0, 1e-9) << i;
        EXPECT_TRUE(got.info.variableRate);
        EXPECT_NEAR(got.info.fps, (times.size() - 1) / (times.back() / 1000.0), 1e-9);
    }
}

TEST(VideoReader, RefusesWhatIsNoFilmWithOneLine) {
    const std::string dir = canopy_test::tempDir("reader_none");
    // A real recording to cut short.
    {
        FilmMaker maker;
        ASSERT_TRUE(maker.open(dir + "/whole.mkv", "matroska"));
        const int video = maker.addVideo("mjpeg", 64, 48, AV_PIX_FMT_YUVJ420P, AVRational{1, 10});
        ASSERT_TRUE(video >= 0 && maker.begin()) << maker.error();
        for (int n = 0; n < 10; ++n)
            ASSERT_TRUE(
                maker.picture(video, greyPicture(64, 48, 50), 64, 48, n, AV_PIX_FMT_YUVJ420P));
        ASSERT_TRUE(maker.finish());
    }
    const std::string whole = canopy_test::readFile(dir + "/whole.mkv");
    ASSERT_GT(whole.size(), 400u);
    std::ofstream(dir + "/header_only.mkv", std::ios::binary) << whole.substr(0, 200);
    const canopy_test::Bytes noise = canopy_test::randomBytes(5, 6000);
    std::ofstream(dir + "/random.mp4", std::ios::binary) << std::string(noise.begin(), noise.end());
    std::ofstream(dir + "/empty.mkv", std::ios::binary).flush();
    ASSERT_EQ(mkfifo((dir + "/pipe.mkv").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder.mkv");

    struct Case {
        const char* name;
        const char* says; // part of the line, or "" for any
    } cases[] = {
        {"pipe.mkv", "is a named pipe, not a regular file"},
        {"folder.mkv", "is a directory, not a regular file"},
        {"missing.mkv", "cannot open as a movie"},
        {"empty.mkv", ""},
        {"random.mp4", ""},
        {"header_only.mkv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool pictures : {false, true}) {
            VideoReading how;
            how.pictures = pictures;
            how.onPicture = [](const VideoPicture&) {};
            VideoInfo info;
            std::string error;
            const bool ok = readVideo(dir + "/" + c.name, how, info, error);
            // A film cut after its header may still be read: then it holds no pictures.
            if (ok) {
                EXPECT_STREQ(c.name, "header_only.mkv");
                EXPECT_EQ(info.frames, 0);
                continue;
            }
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(VideoReader, AnHourOfSoundTakesNoMoreMemoryThanASecond) {
    // One silent AAC packet repeated for an hour: a file of a few megabytes whose
    // sound, kept as floats, would take more than a gigabyte.
    const std::string path = canopy_test::tempDir("reader_hour") + "/hour.mkv";
    FilmMaker maker;
    ASSERT_TRUE(maker.open(path, "matroska"));
    const int video = maker.addVideo("mjpeg", 64, 48, AV_PIX_FMT_YUVJ420P, AVRational{1, 10});
    const int audio = maker.addAudio("aac", 48000, 2);
    ASSERT_TRUE(video >= 0 && audio >= 0 && maker.begin()) << maker.error();
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(maker.picture(video, greyPicture(64, 48, 0), 64, 48, n, AV_PIX_FMT_YUVJ420P));
    ASSERT_TRUE(maker.repeatedSilence(audio, 3600.0)) << maker.error();
    ASSERT_TRUE(maker.finish()) << maker.error();
    const double seconds = maker.soundSeconds(audio);
    ASSERT_GT(seconds, 3600.0);
    EXPECT_LT(std::filesystem::file_size(path), 4u << 20);

    if (!canopy_test::addressLimitUsable())
        GTEST_SKIP() << "no address-space limit under a sanitizer";
    // Within 300 MB more than the test holds already: the whole sound as floats
    // would need 1.4 GB.
    canopy_test::LimitedRun run = canopy_test::runWithAddressLimit(300u << 20, [&] {
        VideoInfo info;
        std::string error;
        if (!readVideo(path, VideoReading{}, info, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "%.6f\n", info.audioSeconds);
        return 0;
    });
    EXPECT_EQ(run.status, 0) << run.err;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.6f\n", seconds);
    EXPECT_EQ(run.err, expected);
}

TEST(VideoReader, An8kLosslessMatroskaRecordingReadsBackCleanly) {
    // Noise scaled up to 8K at --crf 0: every frame passes 5 MB, more than FFmpeg
    // looks ahead by default.
    const std::string path = canopy_test::tempDir("reader_8k") + "/big.mkv";
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(parseOutputTarget(path, target, error));
    VideoSettings settings;
    settings.width = 7680;
    settings.height = 4320;
    settings.fps = 30;
    settings.crf = 0;
    settings.audioRate = 44100;
    settings.audioChannels = 2;
    const int frames = 2;
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.open(target, settings, error)) << error;
        writer.setAudio(std::vector<float>(44100 * 2 * frames / 30, 0.1f));
        std::mt19937 noise(3);
        for (int n = 0; n < frames; ++n) {
            std::vector<std::uint8_t> rgba = writer.frameBuffer();
            for (std::uint8_t& b : rgba)
                b = static_cast<std::uint8_t>(noise());
            ASSERT_TRUE(writer.addFrame(std::move(rgba))) << writer.failure();
        }
        ASSERT_TRUE(writer.finish(error)) << error;
    }

    // FFmpeg's reader with its own look-ahead and with one large enough for the
    // whole file read the same times: each stream's in order, none missing, the
    // first picture at the sound's lead-in (30 ms at 44.1 kHz), the sound from 0.
    auto packetTimes = [&](bool defaultProbe) {
        std::vector<std::pair<int, std::int64_t>> out;
        AVFormatContext* format = nullptr;
        AVDictionary* options = nullptr;
        if (!defaultProbe)
            av_dict_set(&options, "probesize", "1000000000", 0);
        EXPECT_EQ(avformat_open_input(&format, path.c_str(), nullptr, &options), 0);
        av_dict_free(&options);
        if (!format)
            return out;
        EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            out.emplace_back(packet->stream_index, packet->pts);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
        return out;
    };
    const auto lookingFar = packetTimes(false);
    const auto byDefault = packetTimes(true);
    EXPECT_EQ(byDefault, lookingFar);
    std::map<int, std::int64_t> last;
    std::map<int, std::int64_t> first;
    for (const auto& [stream, pts] : byDefault) {
        ASSERT_NE(pts, AV_NOPTS_VALUE);
        if (last.count(stream))
            EXPECT_GT(pts, last[stream]);
        else
            first[stream] = pts;
        last[stream] = pts;
    }
    EXPECT_EQ(first[0], 30); // ms: the video stream
    EXPECT_EQ(first[1], 0);  // the sound

    // Ours: the pictures at 0 and 1/30 s from the first, the sound exactly the span.
    VideoReading how;
    how.pictures = true;
    std::vector<double> times;
    how.onPicture = [&](const VideoPicture& p) {
        EXPECT_EQ(p.width, 7680);
        times.push_back(p.time);
    };
    VideoInfo info;
    ASSERT_TRUE(readVideo(path, how, info, error)) << error;
    EXPECT_EQ(info.frames, frames);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[1], 1.0 / 30, 1e-3);
    EXPECT_NEAR(info.audioSeconds, 2.0 / 30, 1e-6);
}

TEST(RecordingWriter, NumberedFramesOnAFullDiskNameTheSystemsReason) {
    // A file-size limit fails the writes as a full disk does, with EFBIG.
    const std::string dir = canopy_test::tempDir("writer_png_full");
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(parseOutputTarget(dir + "/f%03d.png", target, error));
    VideoSettings settings;
    settings.sourceWidth = settings.width = 320;
    settings.sourceHeight = settings.height = 240;
    settings.fps = 10;
    bool ok = false;
    {
        canopy_test::FileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.active());
        RecordingWriter writer;
        if (writer.open(target, settings, error)) {
            std::mt19937 noise(1);
            for (int n = 0; n < 3; ++n) {
                std::vector<std::uint8_t> rgba = writer.frameBuffer();
                for (std::uint8_t& b : rgba)
                    b = static_cast<std::uint8_t>(noise()); // does not compress
                if (!writer.addFrame(std::move(rgba)))
                    break;
            }
            ok = writer.finish(error);
        }
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(error.find("Write Error"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(OutputTarget, NamesTooLongForTheirFolderAreRefusedUpFront) {
    std::string error;
    OutputTarget target;
    const std::string longest(kLongestOutputName - 4, 'x');
    ASSERT_TRUE(parseOutputTarget("dir/" + longest + ".mkv", target, error));
    EXPECT_TRUE(outputNamesFit(target, 1, error));
    ASSERT_TRUE(parseOutputTarget("dir/" + longest + "x.mkv", target, error));
    EXPECT_FALSE(outputNamesFit(target, 1, error));
    EXPECT_NE(error.find("file name too long"), std::string::npos) << error;
    // A numbered frame's name grows with its number.
    const std::string stem(kLongestOutputName - 6, 'f');
    ASSERT_TRUE(parseOutputTarget(stem + "%d.png", target, error));
    EXPECT_TRUE(outputNamesFit(target, 100, error));  // frame 99: two digits
    EXPECT_FALSE(outputNamesFit(target, 101, error)); // frame 100: three
}
