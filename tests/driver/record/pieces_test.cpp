// A film in pieces through the real programs: canopy --record --part K/N and
// canopy-inspect join. Lossless pieces joined are the one recording's film, frame
// for frame and sample for sample, with piece boundaries inside an accent, the
// fade and the credits; lossy pieces join into a film that reads as one; pieces
// of different films, missing or repeated pieces are refused in one line; PNG
// pieces carry the film's frame numbers.
#include "av/video_reader.h"
#include "support/files.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace canopy_test;
namespace fs = std::filesystem;

namespace {

ProgramResult canopyRun(std::vector<std::string> args) {
    args.insert(args.begin(), binDir() + "/canopy");
    return runProgram(args, {"DISPLAY="});
}

ProgramResult join(std::vector<std::string> args) {
    args.insert(args.begin(), {binDir() + "/canopy-inspect", "join"});
    return runProgram(args, {"DISPLAY="});
}

canopy::VideoContents readBack(const std::string& path) {
    canopy::VideoContents contents;
    std::string error;
    EXPECT_TRUE(canopy::readVideo(path, true, contents, error)) << path << ": " << error;
    return contents;
}

int linesIn(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Records `pieces` pieces of the film `film` (options without --record) to
// DIR/pieceK.EXT, and returns their names.
std::vector<std::string> recordPieces(const std::string& dir, const std::string& ext, int pieces,
                                      const std::vector<std::string>& film) {
    std::vector<std::string> names;
    for (int k = 1; k <= pieces; ++k) {
        names.push_back(dir + "/piece" + std::to_string(k) + "." + ext);
        std::vector<std::string> args = film;
        args.insert(args.end(),
                    {"--record", names.back(), "--part",
                     std::to_string(k) + "/" + std::to_string(pieces), "--quiet", "--overwrite"});
        ProgramResult r = canopyRun(args);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    return names;
}

} // namespace

TEST(Pieces, LosslessPiecesJoinIntoTheOneRecordingsFilm) {
    // Each span's piece boundaries fall inside something that carries state from
    // frame to frame: the accent at 29.92 s (its flash lasts 0.6 s) with the
    // grain's at 30.22 s, the fade's own accent at 163.32 s, and the credits' scroll.
    struct Case {
        const char* start;
        const char* until;
        const char* ext;
        int pieces;
        const char* size; // the film's --size: each draws at its own
    } cases[] = {
        {"29.5", "31", "mkv", 3, "800x600"},
        {"163", "164.5", "mp4", 2, "800x600"},
        {"170", "171.5", "mp4", 4, "960x720"},
    };
    const std::string dir = tempDir("pieces_lossless");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.until);
        const std::vector<std::string> film = {"--start", c.start,  "--until", c.until, "--fps",
                                               "20",      "--seed", "9",       "--crf", "0"};
        const std::string whole = dir + "/whole." + c.ext;
        std::vector<std::string> args = film;
        args.insert(args.end(), {"--record", whole, "--quiet", "--overwrite"});
        ProgramResult r = canopyRun(args);
        ASSERT_EQ(r.status, 0) << r.err;

        std::vector<std::string> pieces = recordPieces(dir, c.ext, c.pieces, film);
        std::reverse(pieces.begin(), pieces.end()); // any order will do
        const std::string joined = dir + "/joined." + c.ext;
        std::vector<std::string> joinArgs = {"--overwrite", joined};
        joinArgs.insert(joinArgs.end(), pieces.begin(), pieces.end());
        r = join(joinArgs);
        ASSERT_EQ(r.status, 0) << r.err;
        // The recording's own summary line.
        EXPECT_NE(r.err.find(joined + ": 30 frames, 1.500 s, seed 9, "), std::string::npos)
            << r.err;
        EXPECT_EQ(linesIn(r.err), 1) << r.err;

        const canopy::VideoContents one = readBack(whole), both = readBack(joined);
        ASSERT_EQ(one.pictures.size(), 30u);
        ASSERT_EQ(both.pictures.size(), one.pictures.size());
        for (size_t n = 0; n < one.pictures.size(); ++n)
            EXPECT_TRUE(both.pictures[n] == one.pictures[n]) << "frame " << n;
        EXPECT_EQ(both.frameTimes, one.frameTimes);
        ASSERT_GT(one.sound.size(), 0u);
        EXPECT_EQ(both.soundRate, one.soundRate);
        EXPECT_TRUE(both.sound == one.sound)
            << both.sound.size() << " against " << one.sound.size() << " samples";
    }
}

TEST(Pieces, LossyPiecesJoinIntoOneFilmThatPlays) {
    // A slower preset reorders pictures (B-frames): the join keeps them in order.
    const std::string dir = tempDir("pieces_lossy");
    for (const char* preset : {"ultrafast", "medium"}) {
        SCOPED_TRACE(preset);
        const std::vector<std::string> film = {"--start", "60",     "--until", "64",       "--fps",
                                               "25",      "--seed", "4",       "--preset", preset};
        std::vector<std::string> pieces = recordPieces(dir, "mp4", 3, film);
        const std::string joined = dir + "/joined-" + preset + ".mp4";
        std::vector<std::string> args = {joined};
        args.insert(args.end(), pieces.begin(), pieces.end());
        ProgramResult r = join(args);
        ASSERT_EQ(r.status, 0) << r.err;

        const canopy::VideoContents film1 = readBack(joined);
        EXPECT_EQ(film1.info.frames, 100);
        EXPECT_EQ(film1.pictures.size(), 100u);
        EXPECT_FALSE(film1.info.variableRate);
        EXPECT_DOUBLE_EQ(film1.info.fps, 25.0);
        EXPECT_NEAR(film1.info.audioSeconds, 4.0, 0.001);
        for (size_t n = 0; n < film1.frameTimes.size(); ++n)
            EXPECT_NEAR(film1.frameTimes[n], n / 25.0, 1e-3) << n;
        // canopy-inspect video reads it as one film.
        r = runProgram({binDir() + "/canopy-inspect", "video", joined});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "800 600 25 100 h264 aac 44100 4.000000 cfr native\n");
        // The index is at the front: "moov" before "mdat".
        const std::string bytes = readFile(joined);
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    }
}

TEST(Pieces, PiecesOfDifferentFilmsOrMissingPiecesAreRefusedInOneLine) {
    const std::string dir = tempDir("pieces_refused");
    const std::vector<std::string> film = {"--start", "10", "--until", "11",
                                           "--fps",   "10", "--seed",  "2"};
    const std::vector<std::string> pieces = recordPieces(dir, "mkv", 3, film);
    std::vector<std::string> otherSeed = film;
    otherSeed[7] = "3";
    const std::string stranger = recordPieces(tempDir("pieces_stranger"), "mkv", 3, otherSeed)[1];
    const std::string notAPiece = dir + "/whole.mkv";
    std::vector<std::string> args = film;
    args.insert(args.end(), {"--record", notAPiece, "--quiet"});
    ASSERT_EQ(canopyRun(args).status, 0);

    struct Case {
        std::vector<std::string> pieces;
        std::string says;
    } cases[] = {
        {{pieces[0], pieces[2]}, "frames 3 to 5 are in no piece given (2 of 3 pieces)"},
        {{pieces[0], pieces[1]}, "frames 6 to 9 are in no piece given (2 of 3 pieces)"},
        {{pieces[0], pieces[1], pieces[1], pieces[2]}, "is the same piece as"},
        {{pieces[0], stranger, pieces[2]}, "was recorded with other settings than"},
        {{pieces[0], notAPiece}, "is not a piece of a film (record one with --part K/N)"},
        {{pieces[0], dir + "/missing.mkv"}, "missing.mkv: cannot open as a movie: No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> joinArgs = {dir + "/joined.mkv"};
        joinArgs.insert(joinArgs.end(), c.pieces.begin(), c.pieces.end());
        ProgramResult r = join(joinArgs);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(linesIn(r.err), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir + "/joined.mkv"));
    }
    // A film is joined once: an existing one stays without --overwrite.
    std::vector<std::string> all = {dir + "/joined.mkv"};
    all.insert(all.end(), pieces.begin(), pieces.end());
    ASSERT_EQ(join(all).status, 0);
    ProgramResult again = join(all);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists; add --overwrite to replace it"), std::string::npos);
    // Without a seed the pieces could draw different films: refused before drawing.
    ProgramResult unseeded =
        canopyRun({"--record", dir + "/p.mkv", "--part", "1/2", "--start", "10", "--until", "11"});
    EXPECT_EQ(unseeded.status, 2);
    EXPECT_EQ(unseeded.err, "canopy: --part needs --seed N: every piece must draw the same film\n");
    EXPECT_FALSE(fs::exists(dir + "/p.mkv"));
}

TEST(Pieces, PngPiecesCarryTheFilmsFrameNumbersAndTheFilmsPictures) {
    const std::string dir = tempDir("pieces_png");
    const std::vector<std::string> film = {"--start", "100", "--until", "101",
                                           "--fps",   "8",   "--seed",  "5"};
    std::vector<std::string> args = film;
    args.insert(args.end(), {"--record", dir + "/whole%02d.png", "--quiet"});
    ASSERT_EQ(canopyRun(args).status, 0);
    for (const char* part : {"2/2", "1/2"}) {
        args = film;
        args.insert(args.end(), {"--record", dir + "/piece%02d.png", "--part", part, "--quiet"});
        ProgramResult r = canopyRun(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (int n = 0; n < 8; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.png", n);
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir + "/piece" + name));
        EXPECT_EQ(readFile(dir + "/piece" + name), readFile(dir + "/whole" + name));
    }
    EXPECT_FALSE(fs::exists(dir + "/piece08.png"));
    ProgramResult r = join({dir + "/j%02d.png", dir + "/piece00.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("needs no join"), std::string::npos) << r.err;
}
