// Each kind of data file of the score, damaged each way a data folder gets damaged
// (missing, empty, cut in half, random bytes, a directory in its place), read by the
// loader the score calls on it, with the one line that loader prints. Intact files
// and the halves come from the staged stand-in data.
#include "assets/mesh.h"
#include "assets/timeline.h"
#include "audio/music_decoder.h"
#include "driver/score/music.h"
#include "facts/data_files.h"
#include "graphics/font.h"
#include "graphics/texture.h"
#include "support/effect_fixture.h"
#include "support/image_files.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/score_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using canopy_test::Bytes;

namespace {

enum class Damage { Missing, Empty, Half, Random, Directory, TagOnly };

const char* damageName(Damage d) {
    switch (d) {
    case Damage::Missing:
        return "missing";
    case Damage::Empty:
        return "empty";
    case Damage::Half:
        return "cut in half";
    case Damage::Random:
        return "random bytes";
    case Damage::Directory:
        return "a directory";
    case Damage::TagOnly:
        return "only an ID3 tag";
    }
    return "?";
}

// An ID3v2.4 tag holding one title frame, and nothing after it.
Bytes id3TagOnly() {
    const std::string title = std::string(1, 3) + "Canopy"; // UTF-8, then the text
    Bytes frame = {'T', 'I', 'T', '2', 0, 0, 0, static_cast<std::uint8_t>(title.size()), 0, 0};
    frame.insert(frame.end(), title.begin(), title.end());
    Bytes tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(frame.size())};
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

// Puts the damaged `file` (a name relative to the folder) in place.
void damage(const std::string& file, Damage d) {
    const Bytes staged = canopy_test::readBytes(canopy_test::binDir() + "/" + file);
    ASSERT_FALSE(staged.empty()) << "no staged " << file << ": build the stage-data target";
    switch (d) {
    case Damage::Missing:
        break;
    case Damage::Empty:
        ASSERT_TRUE(canopy_test::writeBytes(file, {}));
        break;
    case Damage::Half:
        ASSERT_TRUE(canopy_test::writeBytes(
            file, Bytes(staged.begin(), staged.begin() + staged.size() / 2)));
        break;
    case Damage::Random:
        ASSERT_TRUE(canopy_test::writeBytes(file, canopy_test::randomBytes(20240611)));
        break;
    case Damage::Directory:
        fs::create_directories(file);
        break;
    case Damage::TagOnly:
        ASSERT_TRUE(canopy_test::writeBytes(file, id3TagOnly()));
        break;
    }
}

// What a loader printed on standard error, without the line about the missing sound
// device (the music's loader meets that one on machines without a sound card).
std::string capture(const std::function<void()>& load) {
    testing::internal::CaptureStderr();
    load();
    std::istringstream all(testing::internal::GetCapturedStderr());
    std::string kept, line;
    while (std::getline(all, line))
        if (line.rfind("canopy: sound is off", 0) != 0)
            kept += line + "\n";
    return kept;
}

void loadImage() {
    int w = 0, h = 0, c = 0;
    delete[] Texture::load(canopy::files::kAmbientImage, &w, &h, &c);
}

void loadCurve() {
    testing::internal::CaptureStdout(); // the curve's information lines
    TimeLine curve;
    curve.loadFile(canopy::files::kAmbientMove);
    testing::internal::GetCapturedStdout();
}

void loadModel() {
    const Mesh mesh(canopy::files::kCreditsModel);
}

void loadFont() {
    canopy_test::glWindow(); // the font's picture becomes a texture
    const Font font(canopy::files::kFontImage, canopy::files::kFontMetrics);
}

void loadMusic() {
    // SDL's dummy output plays without a device, so only the file can fail.
    canopy_test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    canopy_test::ScoreGuard guard;
    startMusic(canopy::files::kMusic);
    stopMusic();
}

struct Row {
    const char* file;
    void (*load)();
    Damage damage;
    const char* line; // printed on standard error; "" for nothing
};

// clang-format off
const Row kRows[] = {
    {canopy::files::kAmbientImage, loadImage, Damage::Missing, "error open PNG file \"data/image4.png\"\n"},
    {canopy::files::kAmbientImage, loadImage, Damage::Empty, "error load png file \"data/image4.png\": wrong signature\n"},
    {canopy::files::kAmbientImage, loadImage, Damage::Half, "error load png file \"data/image4.png\": Read Error\n"},
    {canopy::files::kAmbientImage, loadImage, Damage::Random, "error load png file \"data/image4.png\": wrong signature\n"},
    {canopy::files::kAmbientImage, loadImage, Damage::Directory, "data/image4.png: is a directory, not a regular file\n"},

    {canopy::files::kAmbientMove, loadCurve, Damage::Missing, "data/ambientMoveTimeLine.data: curve file cannot be opened or read\n"},
    {canopy::files::kAmbientMove, loadCurve, Damage::Empty, "data/ambientMoveTimeLine.data: curve has no readable key count\n"},
    {canopy::files::kAmbientMove, loadCurve, Damage::Half, "data/ambientMoveTimeLine.data: curve cut short after 1 of 3 keys\n"},
    {canopy::files::kAmbientMove, loadCurve, Damage::Random, "data/ambientMoveTimeLine.data: curve has no readable key count\n"},
    {canopy::files::kAmbientMove, loadCurve, Damage::Directory, "data/ambientMoveTimeLine.data: is a directory, not a regular file\n"},

    {canopy::files::kCreditsModel, loadModel, Damage::Missing, "data/biot2.data not found\n"},
    {canopy::files::kCreditsModel, loadModel, Damage::Empty, "data/biot2.data: is empty: no model to draw\n"},
    {canopy::files::kCreditsModel, loadModel, Damage::Half, ""},
    {canopy::files::kCreditsModel, loadModel, Damage::Random, "data/biot2.data: holds no model: none of its 13 lines is g, v, vn or f\n"},
    {canopy::files::kCreditsModel, loadModel, Damage::Directory, "data/biot2.data: is a directory, not a regular file\n"},

    {canopy::files::kFontMetrics, loadFont, Damage::Missing, "data/fontMetrics.data: cannot be opened (No such file or directory): every glyph width is 0\n"},
    {canopy::files::kFontMetrics, loadFont, Damage::Empty, "data/fontMetrics.data: holds no widths: every glyph width is 0\n"},
    {canopy::files::kFontMetrics, loadFont, Damage::Half, "data/fontMetrics.data: holds only 129 of the 256 widths; the rest are 0\n"},
    {canopy::files::kFontMetrics, loadFont, Damage::Random, "data/fontMetrics.data: width 1 is not a number in range; it and the rest are 0\n"},
    {canopy::files::kFontMetrics, loadFont, Damage::Directory, "data/fontMetrics.data: is a directory, not a regular file\n"},

    {canopy::files::kMusic, loadMusic, Damage::Missing, "kq_-_lume(fin).mp3: cannot open it (No such file or directory); playing without sound\n"},
    {canopy::files::kMusic, loadMusic, Damage::Empty, "kq_-_lume(fin).mp3: no audio in it: the file is empty; playing without sound\n"},
    {canopy::files::kMusic, loadMusic, Damage::Half, ""},
    {canopy::files::kMusic, loadMusic, Damage::Random, "kq_-_lume(fin).mp3: not an MP3 stream; playing without sound\n"},
    {canopy::files::kMusic, loadMusic, Damage::Directory, "kq_-_lume(fin).mp3: is a directory, not a regular file; playing without sound\n"},
    {canopy::files::kMusic, loadMusic, Damage::TagOnly, "kq_-_lume(fin).mp3: no audio in it: only a tag; playing without sound\n"},
};
// clang-format on

} // namespace

TEST(DamagedFiles, EachLoaderNamesTheFileInOneLine) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.file) + ", " + damageName(row.damage));
        const std::string folder = canopy_test::tempDir("damaged");
        canopy_test::WorkingDirectory cd(folder);
        fs::create_directories(canopy::files::kDataFolder);
        // The font's picture stays intact, so its metrics speak for themselves.
        fs::copy_file(canopy_test::binDir() + "/" + canopy::files::kFontImage,
                      canopy::files::kFontImage);
        damage(row.file, row.damage);
        EXPECT_EQ(capture(row.load), row.line);
    }
}

// [SECTION] A named pipe swapped in

namespace {

// Swaps `target` between a regular file and a named pipe as fast as it can, each
// swap one atomic rename, so a loader that checked the path first and opened it
// second would sooner or later open the pipe and wait on it for ever.
class PipeSwapper {
  public:
    PipeSwapper(const std::string& target, const std::string& good)
        : target_(target), good_(target + ".good"), pipe_(target + ".pipe"),
          spare_(target + ".spare") {
        fs::copy_file(good, good_, fs::copy_options::overwrite_existing);
        fs::remove(pipe_);
        EXPECT_EQ(mkfifo(pipe_.c_str(), 0600), 0);
        thread_ = std::thread([this] { run(); });
    }
    ~PipeSwapper() {
        stop_ = true;
        thread_.join();
    }

    // Releases a reader stuck opening the pipe: a writer comes and goes at once.
    // Returns false when nobody was waiting.
    bool releaseStuckReader() {
        const int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    long swaps() const { return swaps_; }

  private:
    void run() {
        while (!stop_) {
            for (const std::string* source : {&pipe_, &good_}) {
                ::unlink(spare_.c_str());
                if (::link(source->c_str(), spare_.c_str()) == 0 &&
                    ::rename(spare_.c_str(), target_.c_str()) == 0)
                    ++swaps_;
            }
        }
        // The good file stays in place.
        ::link(good_.c_str(), spare_.c_str());
        ::rename(spare_.c_str(), target_.c_str());
    }

    std::string target_, good_, pipe_, spare_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

} // namespace

// Each loader, hundreds of times against a file that keeps turning into a named
// pipe: every call returns (the pipe refused with its line, the file read), none
// waits. A watchdog frees a loader stuck on the pipe and fails the test.
TEST(DamagedFiles, ANamedPipeSwappedInNeverBlocksALoader) {
    const std::string folder = canopy_test::tempDir("pipe_race");
    canopy_test::WorkingDirectory cd(folder);
    fs::create_directories(canopy::files::kDataFolder);
    fs::copy_file(canopy_test::binDir() + "/" + canopy::files::kFontImage,
                  canopy::files::kFontImage);
    ASSERT_TRUE(canopy_test::writeJpegFile("picture.jpg", 8, 8, 1, Bytes(64, 90)));

    struct Case {
        std::string file;
        std::function<void()> load;
        std::string source = {}; // the good file; the staged one of that name when empty
    };
    const std::vector<Case> cases = {
        {canopy::files::kAmbientImage, loadImage},
        {"data/picture.jpg",
         [] {
             int w = 0, h = 0, c = 0;
             delete[] Texture::load("data/picture.jpg", &w, &h, &c);
         },
         folder + "/picture.jpg"},
        {canopy::files::kAmbientMove, loadCurve},
        {canopy::files::kCreditsModel, loadModel},
        {canopy::files::kFontMetrics, loadFont},
        {canopy::files::kMusic,
         [] {
             canopy::MusicDecoder decoder;
             std::string error;
             if (!decoder.open(canopy::files::kMusic, error))
                 std::fprintf(stderr, "%s\n", error.c_str());
         }},
    };
    constexpr int kLoads = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PipeSwapper swapper(c.file,
                            c.source.empty() ? canopy_test::binDir() + "/" + c.file : c.source);
        std::atomic<bool> done{false};
        std::atomic<int> calls{0}, freed{0};
        std::thread watchdog([&] {
            int seen = -1;
            auto since = std::chrono::steady_clock::now();
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const auto now = std::chrono::steady_clock::now();
                if (calls != seen) {
                    seen = calls;
                    since = now;
                } else if (now - since > std::chrono::seconds(5) && swapper.releaseStuckReader()) {
                    // Five seconds on one small file is a loader waiting on the pipe.
                    ++freed;
                    since = now;
                }
            }
        });
        // At least kLoads loads, and on until the race has run both ways: a busy
        // machine can starve the swapper for a while.
        int refused = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; i < kLoads || ((refused == 0 || swapper.swaps() <= kLoads) &&
                                       std::chrono::steady_clock::now() < giveUp);
             ++i) {
            const std::string line = capture(c.load);
            if (line.find("is a named pipe, not a regular file") != std::string::npos)
                ++refused;
            ++calls;
        }
        done = true;
        watchdog.join();
        EXPECT_EQ(freed, 0) << "a loader waited on the named pipe";
        // The race ran both ways: the pipe was met and refused, and swaps kept coming.
        EXPECT_GT(refused, 0);
        EXPECT_GT(swapper.swaps(), kLoads);
    }
}
