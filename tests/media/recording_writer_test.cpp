// The recording writer and reader together: frames and sound made in the test go
// through RecordingWriter into MP4, Matroska and numbered PNGs, and come back
// through readVideo (or libpng) to be compared; the file-name rules; letterboxed
// frames; and what a failing disk leaves behind.
#include "av/video_reader.h"
#include "media/output_target.h"
#include "media/recording_writer.h"
#include "support/file_size_limit.h"
#include "support/media_check.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace canopy;
using namespace canopy_test;

namespace {

constexpr int kWidth = 160, kHeight = 120; // pixels of the test frames

// Frame n, rows top first: the top half red, the bottom half blue (so a picture
// upside down shows at once), and a 48-pixel-wide grey bar whose brightness and
// position follow n (so a frame out of order shows too).
std::vector<std::uint8_t> testFrame(int n) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 255);
    const int barX = 16 * (n % 6);
    const auto grey = static_cast<std::uint8_t>(40 + 20 * n);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            bool bar = x >= barX && x < barX + 48;
            p[0] = bar ? grey : (y < kHeight / 2 ? 220 : 20);
            p[1] = bar ? grey : 30;
            p[2] = bar ? grey : (y < kHeight / 2 ? 20 : 220);
        }
    return rgba;
}

// A chirp from 200 Hz to 4 kHz, stereo, the right channel at half level: it lines
// up with itself at one shift only.
std::vector<float> testSound(double seconds, int rate) {
    const long frames = std::lround(seconds * rate);
    std::vector<float> s(static_cast<size_t>(frames) * 2);
    for (long i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double phase = 2 * std::numbers::pi * (200.0 * t + (3800.0 / (2 * seconds)) * t * t);
        s[static_cast<size_t>(2 * i)] = static_cast<float>(0.4 * std::sin(phase));
        s[static_cast<size_t>(2 * i + 1)] = static_cast<float>(0.2 * std::sin(phase));
    }
    return s;
}

VideoSettings testSettings(int fps, bool sound) {
    VideoSettings s;
    s.sourceWidth = s.width = kWidth;
    s.sourceHeight = s.height = kHeight;
    s.fps = fps;
    if (sound) {
        s.audioRate = 44100;
        s.audioChannels = 2;
    }
    return s;
}

// Writes `frames` test frames (and the sound, when the settings have one).
bool writeTestMovie(const std::string& path, const VideoSettings& settings, int frames,
                    std::string& error) {
    OutputTarget target;
    if (!parseOutputTarget(path, target, error))
        return false;
    RecordingWriter writer;
    if (!writer.open(target, settings, error))
        return false;
    if (settings.audioRate > 0)
        writer.setAudio(testSound(static_cast<double>(frames) / settings.fps, settings.audioRate));
    for (int n = 0; n < frames; ++n) {
        std::vector<std::uint8_t> buffer = writer.frameBuffer();
        buffer = flipRows(testFrame(n), kWidth, kHeight); // handed in bottom first
        if (!writer.addFrame(std::move(buffer))) {
            error = writer.failure();
            return false;
        }
    }
    return writer.finish(error);
}

// Files in `dir` whose names start with a dot: the writer's temporary files.
std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string()[0] == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// Each thread of this process and its nice value, from /proc/self/task/*/stat.
std::map<int, int> threadNices() {
    std::map<int, int> nices;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t name = text.rfind(')'); // the name may hold spaces
        if (name == std::string::npos)
            continue;
        std::istringstream fields(text.substr(name + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) // field 19 is the nice value
            continue;
        nices[std::stoi(task.path().filename().string())] = std::stoi(field);
    }
    return nices;
}

} // namespace

TEST(OutputTarget, NamesAndTheirKinds) {
    struct Case {
        const char* path;
        bool ok;
        OutputKind kind;
        const char* frame7;  // PNG sequences: the name of frame 7
        const char* problem; // part of the refusal
    } cases[] = {
        {"out.mp4", true, OutputKind::Mp4, "", ""},
        {"dir/Out.MKV", true, OutputKind::Matroska, "", ""},
        {"shots/frame%05d.png", true, OutputKind::PngSequence, "shots/frame00007.png", ""},
        {"f%d.png", true, OutputKind::PngSequence, "f7.png", ""},
        {"100%%_%3i.png", true, OutputKind::PngSequence, "100%_  7.png", ""},
        {"out.avi", false, OutputKind::Mp4, "", "unknown extension"},
        {"out", false, OutputKind::Mp4, "", "unknown extension"},
        {"frame.png", false, OutputKind::Mp4, "", "need one integer field"},
        {"f%d_%d.png", false, OutputKind::Mp4, "", "exactly one integer field"},
        {"f%s.png", false, OutputKind::Mp4, "", "only one integer field"},
        {"f%n%d.png", false, OutputKind::Mp4, "", "only one integer field"},
        {"f%-5d.png", false, OutputKind::Mp4, "", "only one integer field"},
        {"f%d", false, OutputKind::Mp4, "", "unknown extension"},
        {"run%d/f.png", false, OutputKind::Mp4, "", "not a folder"},
        {"f%099d.png", false, OutputKind::Mp4, "", "wider than"},
        {"take%d.mp4", false, OutputKind::Mp4, "", "cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OutputTarget target;
        std::string error;
        ASSERT_EQ(parseOutputTarget(c.path, target, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            continue;
        }
        EXPECT_EQ(target.kind, c.kind);
        if (c.kind == OutputKind::PngSequence) {
            EXPECT_EQ(target.frameName(7), c.frame7);
        }
    }
}

TEST(RecordingWriter, MoviesComeBackWithTheirFramesTimesAndSound) {
    for (const char* name : {"take.mp4", "take.mkv"}) {
        SCOPED_TRACE(name);
        const std::string dir = tempDir("writer_movie");
        const std::string path = dir + "/" + name;
        const int fps = 6, frames = 15;
        std::string error;
        ASSERT_TRUE(writeTestMovie(path, testSettings(fps, true), frames, error)) << error;
        EXPECT_TRUE(hiddenFiles(dir).empty());

        VideoContents got;
        ASSERT_TRUE(readVideo(path, true, got, error)) << error;
        const VideoInfo& i = got.info;
        EXPECT_EQ(i.width, kWidth);
        EXPECT_EQ(i.height, kHeight);
        EXPECT_DOUBLE_EQ(i.fps, fps);
        EXPECT_EQ(i.frames, frames);
        EXPECT_EQ(i.videoCodec, "h264");
        EXPECT_EQ(i.audioCodec, "aac");
        EXPECT_EQ(i.audioRate, 44100);
        EXPECT_EQ(i.audioChannels, 2);
        // The whole span, to the sample: 2.5 s.
        EXPECT_EQ(got.sound.size() / 2, 110250u);

        ASSERT_EQ(got.pictures.size(), static_cast<size_t>(frames));
        ASSERT_EQ(got.frameTimes.size(), static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n) {
            SCOPED_TRACE(n);
            EXPECT_NEAR(got.frameTimes[static_cast<size_t>(n)], static_cast<double>(n) / fps, 1e-3);
            PictureDifference d =
                comparePictures(got.pictures[static_cast<size_t>(n)], testFrame(n));
            EXPECT_LT(d.mean, 3.0);
            EXPECT_LT(d.farShare, 0.03);
        }

        SoundMatch m = matchSound(got.sound, testSound(2.5, 44100), 2, 2048);
        EXPECT_EQ(m.lag, 0);
        EXPECT_LT(m.relativeError, 0.1);
    }
}

TEST(RecordingWriter, PngFramesAreExactAndLetterboxed) {
    const std::string dir = tempDir("writer_png");
    VideoSettings settings = testSettings(10, true); // the sound is dropped
    settings.width = 400;
    settings.height = 150; // picture 200 x 150 at x = 100, bars left and right
    std::string error;
    ASSERT_TRUE(writeTestMovie(dir + "/f%03d.png", settings, 3, error)) << error;
    EXPECT_TRUE(hiddenFiles(dir).empty());
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(readPngRgba(dir + "/f00" + std::to_string(n) + ".png", w, h, rgba));
        ASSERT_EQ(w, 400);
        ASSERT_EQ(h, 150);
        auto px = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; };
        for (int y : {0, 74, 149})
            for (int x : {0, 99, 300, 399})
                EXPECT_EQ(px(x, y)[0] + px(x, y)[1] + px(x, y)[2], 0) << x << "," << y;
        // Top red, bottom blue, the grey bar where frame n has it (scaled by 1.25).
        EXPECT_GT(px(300 - 5, 10)[0], 200);
        EXPECT_GT(px(300 - 5, 140)[2], 200);
        const int barCentre = 100 + static_cast<int>((16 * n + 24) * 1.25);
        EXPECT_NEAR(px(barCentre, 75)[1], 40 + 20 * n, 3);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/f003.png"));

    // Unscaled frames are the input exactly.
    const std::string exact = tempDir("writer_png_exact");
    ASSERT_TRUE(writeTestMovie(exact + "/g%d.png", testSettings(10, false), 2, error)) << error;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(readPngRgba(exact + "/g1.png", w, h, rgba));
    EXPECT_EQ(comparePictures(rgba, testFrame(1)).worst, 0.0);
}

TEST(RecordingWriter, AFullDiskFailsWithOneLineAndLeavesNothing) {
    // A file-size limit makes writes fail as a full disk does (EFBIG for ENOSPC).
    const std::string dir = tempDir("writer_full");
    std::string error;
    bool ok = false;
    {
        canopy_test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        ok = writeTestMovie(dir + "/full.mkv", testSettings(30, true), 90, error);
    }

    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "left behind: " << hiddenFiles(dir).size();
}

TEST(RecordingWriter, AnAbandonedRecordingLeavesNoFile) {
    const std::string dir = tempDir("writer_abandon");
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(parseOutputTarget(dir + "/gone.mp4", target, error));
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.open(target, testSettings(10, false), error)) << error;
        std::vector<std::uint8_t> buffer = writer.frameBuffer();
        ASSERT_TRUE(writer.addFrame(std::move(buffer)));
        EXPECT_FALSE(std::filesystem::is_empty(dir)); // the temporary file
    }                                                 // destroyed unfinished
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Only x264's own preset names reach the encoder; anything else is refused at
// open with nothing left behind.
TEST(RecordingWriter, AnUnknownPresetIsRefusedAtOpenAndLeavesNothing) {
    const std::string dir = tempDir("writer_preset");
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(parseOutputTarget(dir + "/preset.mkv", target, error));
    for (const char* preset : {"fastest", "Medium", "", "medium:ref=16", "%s%n"}) {
        SCOPED_TRACE(preset);
        EXPECT_FALSE(h264PresetKnown(preset));
        VideoSettings settings = testSettings(10, false);
        settings.preset = preset;
        RecordingWriter writer;
        EXPECT_FALSE(writer.open(target, settings, error));
        EXPECT_NE(error.find("is not one of x264's presets"), std::string::npos) << error;
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
    for (const char* preset : kH264Presets)
        EXPECT_TRUE(h264PresetKnown(preset)) << preset;
    EXPECT_STREQ(VideoSettings().preset.c_str(), "ultrafast");
}

TEST(VideoReader, RefusesWhatIsNotARecording) {
    const std::string dir = tempDir("reader_bad");
    std::string junk = dir + "/junk.mp4";
    std::vector<std::uint8_t> bytes(4096, 0x5a);
    ASSERT_TRUE(writePng(dir + "/picture.png", 8, 8, 3, std::vector<std::uint8_t>(192, 9)));
    {
        std::FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    for (std::string path : {junk, dir + "/picture.png", dir + "/missing.mkv", dir}) {
        SCOPED_TRACE(path);
        VideoContents contents;
        std::string error;
        EXPECT_FALSE(readVideo(path, false, contents, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// The conversion and the encoding yield to the drawing: every thread a movie's
// recording starts, x264's own among them, runs at the lowest priority, and the
// caller's thread keeps its own.
TEST(RecordingWriter, ItsThreadsYieldToTheDrawing) {
    const std::string dir = tempDir("writer_priority");
    // A runtime may start a thread of its own with a process's first thread (the
    // thread sanitizer does): started and ended here, that one is there before.
    std::thread([] {}).join();
    const std::map<int, int> before = threadNices();
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(parseOutputTarget(dir + "/yield.mp4", target, error));
    RecordingWriter writer;
    VideoSettings settings = testSettings(10, false);
    settings.width = settings.sourceWidth = 640; // wide enough for x264 to start threads
    settings.height = settings.sourceHeight = 480;
    ASSERT_TRUE(writer.open(target, settings, error)) << error;
    int started = 0;
    for (const auto& [thread, nice] : threadNices()) {
        if (before.count(thread))
            continue;
        ++started;
        std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
        std::string name;
        std::getline(comm, name);
        EXPECT_EQ(nice, 19) << "thread " << thread << " (" << name << ")";
    }
    EXPECT_GE(started, 3); // the converter, the encoder and x264's
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), callerNice);
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(writer.addFrame(writer.frameBuffer()));
    EXPECT_TRUE(writer.finish(error)) << error;
}
