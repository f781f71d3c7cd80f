// Each kind of data file of the score, damaged each way a data folder gets damaged
// (missing, empty, cut in half, random bytes, a directory in its place), read by the
// loader the score calls on it, with the one line that loader prints. Intact files
// and the halves come from the staged stand-in data.
#include "assets/mesh.h"
#include "assets/timeline.h"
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

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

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
