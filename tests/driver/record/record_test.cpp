// canopy --record through the real program and the staged data (no display, no
// sound device): short recordings decoded back and compared with a direct
// offscreen render and with the soundtrack, repeatability, numbered PNGs, the
// refusal to overwrite, Ctrl-C and the other signals, a closed standard output, every refused
// input, the encoder's preset, the frames around the credits under --safe, a missing or damaged
// soundtrack, a file that takes the name meanwhile, and a full disk.
#include "audio/mp3_decoder.h"
#include "av/video_reader.h"
#include "driver/record/record.h"
#include "driver/score/music.h"
#include "driver/score/offline_frames.h"
#include "driver/score/schedule.h"
#include "driver/score/score_state.h"
#include "facts/data_files.h"
#include "graphics/offscreen.h"
#include "support/files.h"
#include "support/media_check.h"
#include "support/music_fixture.h"
#include "support/png_io.h"
#include "support/run_program.h"
#include "support/sound_test_mp3.h"
#include "support/yuv_round_trip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace canopy_test;
namespace fs = std::filesystem;

namespace {

std::string canopyProgram() {
    return binDir() + "/canopy";
}

// Runs canopy with DISPLAY removed, in `cwd`.
ProgramResult record(std::vector<std::string> args, const std::string& cwd = {}) {
    args.insert(args.begin(), canopyProgram());
    return runProgram(args, {"DISPLAY="}, cwd);
}

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

canopy::VideoContents readBack(const std::string& path, bool pictures) {
    canopy::VideoContents contents;
    std::string error;
    EXPECT_TRUE(canopy::readVideo(path, pictures, contents, error)) << path << ": " << error;
    return contents;
}

// The soundtrack from `start` for `seconds`, interleaved in its own rate.
std::vector<float> soundtrackSpan(double start, double seconds, int& rate, int& channels) {
    canopy::Mp3Decoder decoder;
    std::string error;
    EXPECT_TRUE(decoder.open(binDir() + "/" + canopy::files::kMusic, error)) << error;
    rate = decoder.rate();
    channels = decoder.channels();
    const long count = std::lround(seconds * rate);
    std::vector<float> span(static_cast<size_t>(count * channels));
    EXPECT_TRUE(decoder.seek(std::lround(start * rate)));
    long done = 0;
    while (done < count) {
        long got = decoder.read(span.data() + done * channels, count - done);
        if (got <= 0)
            break;
        done += got;
    }
    EXPECT_EQ(done, count);
    return span;
}

// Frame `n` drawn in this process the way the recording draws it, read straight
// from the offscreen framebuffer: RGBA rows top first.
std::vector<std::uint8_t> directFrame(double start, int fps, int n, std::uint32_t seed) {
    canopy::RecordOptions options;
    options.fps = fps;
    options.start = start;
    options.until = start + (n + 0.5) / fps; // frames 0..n
    options.seeded = true;
    options.seed = seed;
    options.quiet = true;
    std::vector<std::uint8_t> pixels;
    const fs::path previous = fs::current_path();
    fs::current_path(binDir());
    canopy::RecordResult r = canopy::recordPresentation(options);
    fs::current_path(previous);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.frames, n + 1);
    if (r.status == 0)
        pixels = flipRows(canopy::recordingContext().readNow(), 800, 600);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string()[0] == '.')
            names.push_back(entry.path().string());
    return names;
}

} // namespace

TEST(Record, ShortMovieHoldsTheDirectRenderAndTheSoundtrackInStep) {
    const std::string dir = tempDir("record_movie");
    const std::string movie = dir + "/short.mp4";
    // CRF 0: lossless H.264, so what is left is the conversion to YUV 4:2:0 and back.
    ProgramResult r = record({"--record", movie, "--seed", "7", "--fps", "10", "--start", "30",
                              "--until", "33", "--crf", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("short.mp4: 30 frames, 3.000 s, seed 7, "), std::string::npos) << r.err;
    EXPECT_TRUE(hiddenFiles(dir).empty());
    // The summary gives the file's size, in megabytes and as a bit rate.
    const double megabytes = static_cast<double>(fs::file_size(movie)) / 1e6;
    char size[64];
    std::snprintf(size, sizeof size, ", %.1f MB (%.2f Mbit/s), wall time ", megabytes,
                  megabytes * 8.0 / 3.0);
    EXPECT_NE(r.err.find(size), std::string::npos) << r.err << "wanted: " << size;

    canopy::VideoContents got = readBack(movie, true);
    const canopy::VideoInfo& info = got.info;
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_DOUBLE_EQ(info.fps, 10.0);
    EXPECT_EQ(info.frames, 30);
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.audioCodec, "aac");
    ASSERT_EQ(got.frameTimes.size(), 30u);
    for (size_t n = 0; n < 30; ++n)
        EXPECT_NEAR(got.frameTimes[n], n / 10.0, 1e-4) << n;

    // The sound is the soundtrack from 30 s to 33 s: sample for sample in time,
    // equal within what AAC changes.
    int rate = 0, channels = 0;
    std::vector<float> span = soundtrackSpan(30.0, 3.0, rate, channels);
    EXPECT_EQ(info.audioRate, rate);
    EXPECT_EQ(info.audioChannels, channels);
    EXPECT_EQ(got.sound.size(), span.size());
    SoundMatch m = matchSound(got.sound, span, channels, 2048);
    EXPECT_EQ(m.lag, 0);
    EXPECT_LT(m.relativeError, 0.15);

    // Frame 17 is the frame drawn at 31.7 s as the colour conversion leaves it: the
    // read-back, its order and the encoding add nothing. Its neighbours differ
    // plainly (the grain changes every frame).
    const int k = 17;
    std::vector<std::uint8_t> direct = directFrame(30.0, 10, k, 7);
    std::vector<std::uint8_t> expected = throughYuv420(direct, 800, 600);
    PictureDifference same = comparePictures(got.pictures[k], expected);
    EXPECT_LE(same.worst, 1.0);
    for (int other : {k - 1, k + 1}) {
        PictureDifference d = comparePictures(got.pictures[static_cast<size_t>(other)], expected);
        EXPECT_GT(d.mean, 1.0) << "frame " << other;
    }
    // And the picture is the direct one within YUV 4:2:0 rounding.
    EXPECT_LT(comparePictures(got.pictures[k], direct).mean, 2.5);
    if (same.worst > 1.0) {
        writePng(dir + "/direct.png", 800, 600, 4, direct);
        writePng(dir + "/recorded.png", 800, 600, 4, got.pictures[k]);
    }

    // The recording's inputs (its clock, spectrum and silence) went with it.
    const canopy::ScoreInputs& inputs = canopy::scoreState.start.inputs;
    EXPECT_FALSE(inputs.spectrum || inputs.startMusic || inputs.clock);
}

TEST(Record, TheSameSeedGivesTheSameFramesAndAnotherSeedDoesNot) {
    const std::string dir = tempDir("record_seed");
    std::vector<canopy::VideoContents> runs;
    for (const char* seed : {"11", "11", "12"}) {
        const std::string movie = dir + "/seed" + std::to_string(runs.size()) + ".mkv";
        ProgramResult r = record({"--record", movie, "--seed", seed, "--fps", "5", "--start", "60",
                                  "--until", "62", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, ""); // --quiet
        runs.push_back(readBack(movie, true));
    }
    ASSERT_EQ(runs[0].pictures.size(), 10u);
    ASSERT_EQ(runs[1].pictures.size(), 10u);
    for (size_t n = 0; n < 10; ++n)
        EXPECT_TRUE(runs[0].pictures[n] == runs[1].pictures[n]) << "frame " << n;
    EXPECT_EQ(runs[0].sound, runs[1].sound);
    bool anyDifferent = false;
    for (size_t n = 0; n < runs[2].pictures.size(); ++n)
        anyDifferent = anyDifferent || runs[2].pictures[n] != runs[0].pictures[n];
    EXPECT_TRUE(anyDifferent);
}

TEST(Record, NumberedPngsRelativeToTheWorkingFolderAndLetterboxed) {
    const std::string dir = tempDir("record_png");
    fs::create_directories(dir + "/shots");
    // 480 x 300: the picture 400 x 300 in the middle, 40-pixel black bars beside it.
    ProgramResult r = record({"--record", "shots/f%04d.png", "--fps", "4", "--start", "100",
                              "--until", "101", "--size", "480x300", "--seed", "5"},
                             dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("4 frames, 1.000 s, seed 5"), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir + "/shots"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"f0000.png", "f0001.png", "f0002.png", "f0003.png"}));
    std::vector<std::vector<std::uint8_t>> frames;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(readPngRgba(dir + "/shots/" + name, w, h, rgba));
        ASSERT_EQ(w, 480);
        ASSERT_EQ(h, 300);
        long barLight = 0, pictureLight = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                const int light = p[0] + p[1] + p[2];
                if (x < 40 || x >= 440)
                    barLight += light;
                else
                    pictureLight += light > 60;
            }
        EXPECT_EQ(barLight, 0);
        EXPECT_GT(pictureLight, 400 * 300 / 100) << "nearly black";
        frames.push_back(std::move(rgba));
    }
    // The score moves from frame to frame.
    for (size_t n = 1; n < frames.size(); ++n)
        EXPECT_GT(comparePictures(frames[n - 1], frames[n]).mean, 0.05) << n;
}

TEST(Record, AnExistingFileIsReplacedOnlyWithOverwrite) {
    const std::string dir = tempDir("record_overwrite");
    const std::string movie = dir + "/keep.mkv";
    { std::ofstream(movie) << "precious"; }
    const std::vector<std::string> args = {"--record", movie, "--fps",   "5",
                                           "--start",  "10",  "--until", "11"};
    ProgramResult refused = record(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(lineCount(refused.err), 1) << refused.err;
    EXPECT_NE(refused.err.find("keep.mkv: already exists; add --overwrite"), std::string::npos)
        << refused.err;
    std::ifstream in(movie);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "precious");

    std::vector<std::string> again = args;
    again.push_back("--overwrite");
    ProgramResult replaced = record(again);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(readBack(movie, false).info.frames, 5);
    EXPECT_TRUE(hiddenFiles(dir).empty());

    // A PNG sequence is refused when any frame it would write exists.
    { std::ofstream(dir + "/p3.png") << "x"; }
    ProgramResult pngs =
        record({"--record", dir + "/p%d.png", "--fps", "5", "--start", "10", "--until", "11"});
    EXPECT_EQ(pngs.status, 2);
    EXPECT_NE(pngs.err.find("p3.png: already exists"), std::string::npos) << pngs.err;
    EXPECT_FALSE(fs::exists(dir + "/p0.png"));
}

TEST(Record, StoppedBySignalKeepsAPlayableFileOfTheFramesDone) {
    struct Case {
        int signal;
        int status;
        const char* says;
    } cases[] = {{SIGINT, 130, "stopped early by Ctrl-C"},
                 {SIGTERM, 143, "stopped early by SIGTERM"},
                 // A closed terminal, the quit key, a user's signal: each ends it the same way.
                 {SIGHUP, 129, "stopped early by SIGHUP"},
                 {SIGQUIT, 131, "stopped early by SIGQUIT"},
                 {SIGUSR1, 138, "stopped early by SIGUSR1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string dir = tempDir("record_signal");
        const std::string movie = dir + "/cut.mp4";
        const std::string errPath = dir + "/../record_signal_err.txt";
        pid_t pid = fork();
        if (pid == 0) {
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            unsetenv("DISPLAY");
            std::string program = canopyProgram();
            execl(program.c_str(), program.c_str(), "--record", movie.c_str(), "--fps", "30",
                  "--seed", "3", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // Wait until frames are being written (the temporary file grows), then stop.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const auto& entry : fs::directory_iterator(dir))
                writing = writing || (entry.is_regular_file() && entry.file_size() > 200000);
        }
        EXPECT_TRUE(writing);
        kill(pid, c.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        std::ifstream in(errPath);
        std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(err.find(c.says), std::string::npos) << err;

        canopy::VideoContents got = readBack(movie, false);
        EXPECT_GT(got.info.frames, 0);
        EXPECT_LT(got.info.frames, 178 * 30);
        EXPECT_NEAR(got.info.audioSeconds, got.info.frames / 30.0, 0.05);
        EXPECT_TRUE(hiddenFiles(dir).empty());
    }
}

// Standard output into a pipe nobody reads (`canopy --record f.mp4 | head -c 1`):
// the curve loader's lines meet a closed pipe, and the film is finished all the same.
TEST(Record, AClosedStandardOutputDoesNotLoseTheFilm) {
    const std::string dir = tempDir("record_pipe");
    const std::string movie = dir + "/piped.mp4";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]); // the reader has gone
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        unsetenv("DISPLAY");
        std::string program = canopyProgram();
        execl(program.c_str(), program.c_str(), "--record", movie.c_str(), "--fps", "5", "--until",
              "2", "--seed", "3", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBack(movie, false).info.frames, 10);
    EXPECT_TRUE(hiddenFiles(dir).empty());
}

TEST(Record, BadInputIsOneLineAndExit2BeforeDrawing) {
    const std::string dir = tempDir("record_bad");
    const std::string aFile = dir + "/plain";
    { std::ofstream(aFile) << "x"; }
    const std::string movie = dir + "/out.mp4";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--record", dir + "/out.avi"}, "canopy: " + dir + "/out.avi: unknown extension"},
        {{"--record", dir + "/out.png"}, "need one integer field"},
        {{"--record", dir + "/f%d_%d.png"}, "exactly one integer field"},
        {{"--record", dir + "/f%s.png"}, "only one integer field"},
        {{"--record", dir + "/missing/out.mp4"},
         "canopy: " + dir + "/missing/out.mp4: the folder " + dir +
             "/missing does not exist; make it first (mkdir -p)\n"},
        {{"--record", dir + "/frames/f%05d.png"},
         "canopy: " + dir + "/frames/f%05d.png: the folder " + dir +
             "/frames does not exist; make it first (mkdir -p)\n"},
        {{"--record", aFile + "/out.mp4"}, "not a folder"},
        {{"--record", "/proc/out.mp4"}, "/proc: cannot write there"},
        {{"--record", dir + "/" + std::string(300, 'n') + ".mp4"}, "file name too long"},
        {{"--record", dir + "/" + std::string(244, 'f') + "%d.png"}, "file name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] + " " + c.args[3] : ""));
        ProgramResult r = record(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, ""); // the score never loaded: its curve loader prints there
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"plain"});

    // A folder under the final name is refused before drawing, --overwrite or not
    // (the film would be drawn whole, then fail to take the name).
    const std::string taken = tempDir("record_bad_folder");
    fs::create_directories(taken + "/film.mp4");
    fs::create_directories(taken + "/f002.png");
    for (const std::string& name : {taken + "/film.mp4", taken + "/f%03d.png"})
        for (bool overwrite : {false, true}) {
            SCOPED_TRACE(name + (overwrite ? " --overwrite" : ""));
            std::vector<std::string> args{"--record", name, "--until", "1", "--fps", "5"};
            if (overwrite)
                args.push_back("--overwrite");
            ProgramResult r = record(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(lineCount(r.err), 1) << r.err;
            EXPECT_NE(r.err.find("is a folder; a recording writes a file there"), std::string::npos)
                << r.err;
            EXPECT_EQ(r.out, "");
        }
}

// The recording checks its ranges itself too, for a caller other than the
// command line (whose option table refuses these first, in its own words): one
// line each, and nothing drawn.
TEST(Record, ItsOwnChecksRefuseEachRangeInOneLine) {
    struct Case {
        void (*change)(canopy::RecordOptions&);
        const char* says;
    } cases[] = {
        {[](canopy::RecordOptions& o) { o.start = o.until = 20; },
         "canopy: --until 20 s is not after --start 20 s\n"},
        {[](canopy::RecordOptions& o) { o.start = -1; },
         "canopy: --start must be a time of 0 s or more\n"},
        {[](canopy::RecordOptions& o) { o.until = 179; },
         "canopy: --until 179 s is past the end of the presentation (178 s)\n"},
        {[](canopy::RecordOptions& o) { o.fps = 0; }, "canopy: --fps 0 is outside 1..240\n"},
        {[](canopy::RecordOptions& o) { o.fps = 241; }, "canopy: --fps 241 is outside 1..240\n"},
        {[](canopy::RecordOptions& o) { o.width = 159; },
         "canopy: --size 159x600 is outside 160x120..7680x4320\n"},
        {[](canopy::RecordOptions& o) { o.height = 4321; },
         "canopy: --size 800x4321 is outside 160x120..7680x4320\n"},
        {[](canopy::RecordOptions& o) { o.crf = 52; }, "canopy: --crf 52 is outside 0..51\n"},
        {[](canopy::RecordOptions& o) { o.preset = "Medium"; },
         "canopy: --preset \"Medium\" is not one of x264's presets: ultrafast, superfast, "
         "veryfast, faster, fast, medium, slow, slower, veryslow, placebo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        canopy::RecordOptions options; // no file: only the ranges are checked
        c.change(options);
        testing::internal::CaptureStderr();
        const int status = canopy::checkRecordOptions(options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.says);
        EXPECT_EQ(status, canopy::kRecordBadInput);
    }
    canopy::RecordOptions good;
    EXPECT_EQ(canopy::checkRecordOptions(good), 0);
}

TEST(Record, AMissingOrDamagedSoundtrackGivesSilentPictureAndNoSoundStream) {
    const std::string root = tempDir("record_nosound");
    for (const char* damage : {"missing", "damaged"}) {
        SCOPED_TRACE(damage);
        const std::string folder = root + "/" + damage;
        fs::create_directories(folder);
        fs::create_directory_symlink(binDir() + "/data", folder + "/data");
        if (std::string(damage) == "damaged")
            std::ofstream(folder + "/" + canopy::files::kMusic) << std::string(5000, '\x7f');
        const std::string movie = root + "/" + damage + ".mkv";
        ProgramResult r = record({"--record", movie, "--dir", folder, "--fps", "5", "--start", "40",
                                  "--until", "41", "--seed", "2"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lineCount(r.err), 2) << r.err;
        EXPECT_NE(r.err.find(std::string(canopy::files::kMusic) + ": "), std::string::npos);
        EXPECT_NE(r.err.find("recording the picture with a silent spectrum and no sound\n"),
                  std::string::npos)
            << r.err;
        canopy::VideoContents got = readBack(movie, false);
        EXPECT_EQ(got.info.frames, 5);
        EXPECT_EQ(got.info.audioCodec, "none");
    }
}

// Music of another format, made in the test from a groove that never reaches
// the fixed levels: recorded with its sound in step, its accents through the
// adaptive levels (the frames differ from --levels fixed), and a WAV with a
// broken header named in one line, the picture recorded without sound.
TEST(Record, OtherMusicOfAnyFormatIsRecordedWithItsSoundAndItsAccents) {
    const std::string dir = tempDir("record_music");
    const std::string wav = dir + "/groove.wav";
    ASSERT_TRUE(writeWav(wav, 48000, 1, musicLikeMix(8.0).mono));
    for (const char* codec : {"libvorbis", "flac"}) {
        SCOPED_TRACE(codec);
        const std::string music = dir + "/groove." + (codec[0] == 'f' ? "flac" : "ogg");
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a " + codec +
                               " '" + music + "'")
                                  .c_str()),
                  0);
        const std::string movie = dir + "/" + codec + ".mkv";
        ProgramResult r = record({"--record", movie, "--music", music, "--fps", "10", "--start",
                                  "2", "--until", "4", "--seed", "2", "--overwrite"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << r.err; // the summary only
        canopy::VideoContents got = readBack(movie, false);
        EXPECT_EQ(got.info.frames, 20);
        EXPECT_EQ(got.info.audioCodec, "aac");
        EXPECT_NEAR(got.info.audioSeconds, 2.0, 0.05);
    }
    // The same span under the score's own levels draws no accent: other frames.
    std::vector<std::string> frames[2];
    const char* levels[2] = {"adaptive", "fixed"};
    for (int k = 0; k < 2; ++k) {
        const std::string folder = dir + "/" + levels[k];
        fs::create_directories(folder);
        ProgramResult r =
            record({"--record", folder + "/f%02d.png", "--music", wav, "--levels", levels[k],
                    "--fps", "10", "--start", "5", "--until", "7", "--seed", "2", "--overwrite"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int n = 0; n < 20; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "/f%02d.png", n);
            frames[k].push_back(readFile(folder + name));
        }
    }
    EXPECT_NE(frames[0], frames[1]) << "the accents follow the groove only through adaptive levels";

    const std::string broken = dir + "/broken.wav";
    std::ofstream(broken, std::ios::binary) << std::string("RIFF\x24\x00\x00\x00WAVEjunk", 16);
    const std::string movie = dir + "/broken.mkv";
    ProgramResult r = record({"--record", movie, "--music", broken, "--fps", "5", "--until", "1",
                              "--seed", "2", "--overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lineCount(r.err), 2) << r.err;
    EXPECT_EQ(r.err.rfind("canopy: " + broken + ": cannot read it: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("recording the picture with a silent spectrum and no sound\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readBack(movie, false).info.audioCodec, "none");
}

// x264 writes the settings it ran with into the stream as text ("... subme=7
// ..."): the preset asked for is the one that encoded.
TEST(Record, ThePresetReachesTheEncoder) {
    const std::string dir = tempDir("record_preset");
    struct Case {
        std::vector<std::string> preset;
        const char* settings; // what that preset sets, as x264 writes it
    } cases[] = {
        {{}, " subme=0 "},                     // the default: the fastest
        {{"--preset", "medium"}, " subme=7 "}, // x264's own default
    };
    for (const Case& c : cases) {
        const std::string movie = dir + "/" + (c.preset.empty() ? "default" : c.preset[1]) + ".mkv";
        SCOPED_TRACE(movie);
        std::vector<std::string> args{"--record", movie,     "--fps", "10",     "--start",
                                      "50",       "--until", "50.5",  "--seed", "3"};
        args.insert(args.end(), c.preset.begin(), c.preset.end());
        ProgramResult r = record(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = readFile(movie);
        EXPECT_NE(bytes.find(c.settings), std::string::npos);
        EXPECT_NE(bytes.find("x264 - core"), std::string::npos);
        EXPECT_EQ(readBack(movie, false).info.frames, 5);
    }
}

// Mean relative luminance (0..1) of an RGBA picture, from its sRGB values.
double meanLuminance(const std::vector<std::uint8_t>& rgba) {
    auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    double sum = 0.0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        sum +=
            0.2126 * linear(rgba[i]) + 0.7152 * linear(rgba[i + 1]) + 0.0722 * linear(rgba[i + 2]);
    return rgba.empty() ? 0.0 : sum / static_cast<double>(rgba.size() / 4);
}

// Across 168 s the fade's white meets the credits' near-white. The score clears
// the first credits frame with the main sequence's black, at any rate; under
// --safe that frame is near-white too.
TEST(Record, UnderSafeTheFadeRunsIntoTheCreditsWithNoDarkFrame) {
    const std::string dir = tempDir("record_safe_credits");
    struct Case {
        bool safe;
        int fps;
    } cases[] = {{true, 60}, {true, 120}, {false, 60}};
    for (const Case& c : cases) {
        const std::string folder =
            dir + "/" + (c.safe ? "safe" : "default") + std::to_string(c.fps);
        SCOPED_TRACE(folder);
        fs::create_directories(folder);
        std::vector<std::string> args{"--record", folder + "/f%03d.png",
                                      "--fps",    std::to_string(c.fps),
                                      "--start",  "167.9",
                                      "--until",  "168.1",
                                      "--seed",   "4"};
        if (c.safe)
            args.push_back("--safe");
        ProgramResult r = record(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const long frames = canopy::offlineFrameCount(167.9, 168.1, c.fps);
        int dark = 0, firstDark = -1;
        double darkest = 1.0;
        for (long n = 0; n < frames; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%03ld.png", n);
            int w = 0, h = 0;
            std::vector<std::uint8_t> rgba;
            ASSERT_TRUE(readPngRgba(folder + name, w, h, rgba)) << name;
            const double y = meanLuminance(rgba);
            darkest = std::min(darkest, y);
            if (y < 0.8 && dark++ == 0)
                firstDark = static_cast<int>(n);
        }
        if (c.safe) {
            EXPECT_EQ(dark, 0) << "darkest " << darkest;
            EXPECT_GT(darkest, 0.85);
        } else {
            // Exactly one, black, and it is the first frame after 168 s.
            EXPECT_EQ(dark, 1);
            EXPECT_LT(darkest, 0.05);
            EXPECT_EQ(firstDark, static_cast<int>(std::floor(0.1 * c.fps)) + 1);
        }
    }
}

TEST(Record, AFileThatAppearsWhileRecordingIsKeptAndSoIsTheFilm) {
    // Someone's file (or a second recording) takes the name while the frames are
    // drawn: it stays, the film takes the next free name, and one line says so.
    const std::string dir = tempDir("record_appears");
    const std::string movie = dir + "/taken.mkv";
    // The program in the background; the name taken once its temporary file is there.
    const std::string record =
        "'" + canopyProgram() + "' --record '" + movie + "' --fps 10 --start 30 --until 33 --quiet";
    const std::string waitForTemporary = "i=0; while ! ls '" + dir +
                                         "'/.taken.mkv.* >/dev/null 2>&1 && [ $i -lt 6000 ]; "
                                         "do sleep 0.01; i=$((i + 1)); done";
    const std::string command =
        record + " & " + waitForTemporary + "; echo mine > '" + movie + "'; wait $!";
    ProgramResult r = runProgram({"/bin/sh", "-c", command}, {"DISPLAY="});
    EXPECT_EQ(r.status, 0);
    const std::string film = dir + "/taken-1.mkv";
    EXPECT_EQ(r.err, "canopy: " + movie + ": appeared while recording; the film is " + film + "\n");
    EXPECT_EQ(canopy_test::readFile(movie), "mine\n");
    EXPECT_EQ(readBack(film, false).info.frames, 30);
    EXPECT_TRUE(hiddenFiles(dir).empty());
}

TEST(Record, AFilmThatCannotTakeItsNameIsKeptAndNamed) {
    // The final name turns into a folder while the frames are drawn (root may
    // write anywhere, so a read-only folder would not stop it): the rename fails,
    // the finished film stays under its hidden name and the line says where.
    const std::string dir = tempDir("record_unplaced");
    const std::string movie = dir + "/film.mp4";
    const std::string record = "'" + canopyProgram() + "' --record '" + movie +
                               "' --overwrite --fps 10 --start 30 --until 33 --quiet";
    const std::string waitForTemporary = "i=0; while ! ls '" + dir +
                                         "'/.film.mp4.* >/dev/null 2>&1 && [ $i -lt 6000 ]; "
                                         "do sleep 0.01; i=$((i + 1)); done";
    const std::string command = record + " & " + waitForTemporary + "; mkdir '" + movie +
                                "'; touch '" + movie + "/inside'; wait $!";
    ProgramResult r = runProgram({"/bin/sh", "-c", command}, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    const std::string says = movie + ": cannot rename into place: ";
    EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
    const std::vector<std::string> hidden = hiddenFiles(dir);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_NE(r.err.find("; the finished film is kept as " + hidden[0] + "\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(readBack(hidden[0], false).info.frames, 30);
}

// A recording killed outright (SIGKILL: no handler runs) leaves its hidden
// temporary film. The next recording to that name removes an unfinished one and
// keeps a finished one (a film whose rename failed) under the next free name, one
// line each; the temporary of a process still running is not touched.
TEST(Record, WhatAKilledRecordingLeftIsClearedByTheNextOne) {
    const std::string dir = tempDir("record_stale");
    const std::string movie = dir + "/film.mp4";
    const std::string kill = "'" + canopyProgram() + "' --record '" + movie +
                             "' --fps 10 --start 30 --until 60 --quiet & i=0; while ! ls '" + dir +
                             "'/.film.mp4.* >/dev/null 2>&1 && [ $i -lt 6000 ]; do sleep 0.01; "
                             "i=$((i + 1)); done; sleep 0.5; kill -KILL $!; wait $!";
    ProgramResult r = runProgram({"/bin/sh", "-c", kill}, {"DISPLAY="});
    const std::vector<std::string> killed = hiddenFiles(dir);
    ASSERT_EQ(killed.size(), 1u) << r.err;

    // A finished film under the name of a process that has ended...
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    r = record({"--record", dir + "/finished.mp4", "--fps", "10", "--start", "30", "--until", "31",
                "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string finished = dir + "/.film.mp4.tmp-" + std::to_string(gone) + "-1";
    fs::rename(dir + "/finished.mp4", finished);
    // ...and a temporary of a process that still runs (this one).
    const std::string running = dir + "/.film.mp4.tmp-" + std::to_string(getpid()) + "-1";
    std::ofstream(running, std::ios::binary) << std::string(100, 7);
    ASSERT_TRUE(fs::exists(running));

    r = record({"--record", movie, "--fps", "10", "--start", "30", "--until", "31", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lineCount(r.err), 2) << r.err;
    EXPECT_NE(r.err.find(movie +
                         ": a recording that stopped left its finished film; it is kept as " + dir +
                         "/film-1.mp4\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(movie + ": removed " + killed[0] +
                         ", left unfinished by a recording that stopped\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readBack(movie, false).info.frames, 10);
    EXPECT_EQ(readBack(dir + "/film-1.mp4", false).info.frames, 10);
    EXPECT_FALSE(fs::exists(killed[0]));
    EXPECT_FALSE(fs::exists(finished));
    EXPECT_TRUE(fs::exists(running));
}

TEST(Record, AFullDiskIsOneLineExit1AndNothingLeft) {
    const std::string dir = tempDir("record_full");
    const std::string command = "trap '' XFSZ; ulimit -f 400; exec '" + canopyProgram() +
                                "' --record '" + dir + "/full.mp4' --fps 30 --start 30 --until 40";
    ProgramResult r = runProgram({"/bin/sh", "-c", command}, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("full.mp4: cannot write"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
}
