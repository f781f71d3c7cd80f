// The canopy program's command line and its start-up failures, run as a child process.
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

using canopy_test::binDir;
using canopy_test::runProgram;

namespace {
std::string canopy() {
    return binDir() + "/canopy";
}

int countLines(const std::string& text) {
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}
} // namespace

// A bad option or value: one line naming the option (or the word that is not
// one), then the hint, status 2, and never the whole usage.
TEST(CommandLine, BadOptionsPrintOneLineAndTheHintAndExit2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--seed", "abc"},
        {"--seed", "-3"},
        {"--seed", "4294967296"},
        {"--start", "soon"},
        {"--start", "-5"},
        {"--dir", "/nonexistent/folder"},
        {"--av-offset", "1001"},
        {"--av-offset", "-1001"},
        {"--av-offset", "2.5"},
        {"--av-offset", "soon"},
        {"--av-offset", "99999999999999999999"},
        {"--av-offset"},
        {"extra"},
        {"--loop", "5:3"},
        {"--loop", "3:3"},
        {"--loop", "-1:4"},
        {"--loop", "170:179"},
        {"--loop", "abc"},
        {"--loop", "3"},
        {"--loop", "1:2:3"},
        {"--loop", "1:"},
        {"--loop", "nan:4"},
        {"--loop", "1:5", "--start", "2"},
        {"--music", "/nonexistent/song.mp3"},
        {"--shots", "/nonexistent/folder"},
        {"--shots", binDir() + "/data", "--dir", binDir()},
        {"--shots", binDir(), "--dir", binDir()},
        {"--monitor", "-1"},
        {"--monitor", "abc"},
        {"--monitor", "7"}, // the suite's Xvfb has one
        {"--monitor", "0", "--record", "/tmp/never-written.mp4"},
        {"--size", "100x50"},
        {"--size", "8000x600"},
        {"--size", "abc"},
        {"--size", "800x600x3"},
        {"--size", "-800x600"},
        {"--size", "800 x600"},
        {"--start", "500"},
        {"--start", "178.01"},
        {"--until", "500"},
        {"--until", "-1"},
        {"--until", "later"},
        {"--until", "20", "--start", "30"},
        {"--until", "30", "--start", "30"},
        {"--until", "20", "--loop", "1:5"},
        {"--fps", "30"},
        {"--fps", "abc", "--record", "/tmp/never-written.mp4"},
        {"--crf", "1.5", "--record", "/tmp/never-written.mp4"},
        {"--loop", "1:5", "--record", "/tmp/never-written.mp4"},
        {"--fps", "0", "--record", "/tmp/never-written.mp4"},
        {"--size", "abc", "--record", "/tmp/never-written.mp4"},
        {"--size", "100x50", "--record", "/tmp/never-written.mp4"},
        {"--until", "20", "--start", "30", "--record", "/tmp/never-written.mp4"},
        {"--preset", "fastest", "--record", "/tmp/never-written.mp4"},
        {"--watch", "--record", "/tmp/never-written.mp4"},
        {"--start"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{canopy()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        auto r = runProgram(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(countLines(r.err), 2) << r.err;
        EXPECT_EQ(r.err.rfind("canopy: ", 0), 0u) << r.err;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first.find(args[0].substr(0, args[0].find('='))), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nRun canopy --help for the options.\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("--windowed "), std::string::npos) << "the whole usage: " << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The words of the commonest mistakes, exactly.
TEST(CommandLine, BadValuesSayWhatTheOptionAccepts) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--start", "abc"}, "canopy: --start abc: wants seconds from 0 to 178"},
        {{"--start", "500"}, "canopy: --start 500: wants seconds from 0 to 178"},
        {{"--until", "500"}, "canopy: --until 500: wants seconds from 0 to 178"},
        {{"--until", "20", "--start", "30"}, "canopy: --until 20: wants a time after --start (30)"},
        {{"--seed", "-3"}, "canopy: --seed -3: wants a whole number from 0 to 4294967295"},
        {{"--loop", "170:179"}, "canopy: --loop 170:179: wants A:B seconds with 0 <= A < B <= 178"},
        {{"--bogus"}, "canopy: --bogus is not an option"},
        {{"extra"}, "canopy: extra is not an option: canopy takes no file names"},
        {{"--av-offset"},
         "canopy: --av-offset needs a value: whole milliseconds from -1000 to 1000"},
        {{"--fps", "30"}, "canopy: --fps is for recordings: it needs --record FILE"},
        {{"--loop", "1:5", "--start", "2"}, "canopy: --start and --loop do not go together"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{canopy()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = runProgram(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string(c.line) + "\nRun canopy --help for the options.\n");
    }
}

// --help: every option and key, grouped, with the values' names and none of
// CLI11's type tags.
TEST(CommandLine, HelpAndVersionExit0) {
    auto help = runProgram({canopy(), "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--windowed",    "--start",   "--seed",    "--dir",       "--version",
          "--loop",        "--overlay", "--shots",   "--music",     "--av-offset",
          "--safe",        "--monitor", "--size",    "--pixelated", "--until SECONDS",
          "--record FILE", "--fps N",   "Watching:", "Studying:",   "Recording",
          "Data:",         "Escape, q", "Space",     "Left",        "Page Up",
          "Home",          "F1",        "F11, f",    "Alt+Enter",   "double-click",
          "F12",           ". ,",       "[ ]",       "Backspace",   "m "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(help.out.find("--vsync"), std::string::npos);
    for (const char* tag : {"FLOAT", "TEXT", "INT", "UINT", "NONNEGATIVE", "[0 - ",
                            "Needs:", "Excludes:", "DIR:", "FILE:"})
        EXPECT_EQ(help.out.find(tag), std::string::npos) << tag << " in\n" << help.out;
    // The project's version, and the commit when built from a git checkout.
    auto version = runProgram({canopy(), "--version"});
    EXPECT_EQ(version.status, 0);
    const std::string prefix = std::string("canopy ") + CANOPY_PROJECT_VERSION;
    EXPECT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    const std::string rest = version.out.substr(std::min(prefix.size(), version.out.size()));
    EXPECT_TRUE(rest == "\n" ||
                std::regex_match(rest, std::regex(R"( \(git [0-9a-f]{12}(, modified)?\)\n)")))
        << version.out;
}

TEST(CommandLine, NoDisplayIsOneLineAndExit1) {
    auto r = runProgram({canopy(), "--windowed"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(countLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("window"), std::string::npos) << r.err;
}

// The whole program on the staged stand-in data, without a sound device: it runs
// from 177 s to past 178 s, ends by itself with status 0, and its only words on
// standard error are the flash warning, the one sound-off line and, last, the
// seed. The largest audio/visual offset is accepted.
TEST(Presentation, EndsByItselfWithTheWarningTheSoundOffLineAndTheSeed) {
    auto r = runProgram(
        {canopy(), "--windowed", "--start", "177", "--seed", "5", "--dir", binDir(), "--av-offset",
         "-1000"},
        {"SDL_AUDIODRIVER=", "PULSE_SERVER=unix:/nonexistent/pulse", "AUDIODEV=/nonexistent"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countLines(r.err), 3) << r.err;
    EXPECT_NE(r.err.find("canopy: the presentation flashes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--safe softens it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sound is off"), std::string::npos) << r.err;
    const std::string seedLine = "canopy: seed 5\n";
    EXPECT_EQ(r.err.rfind(seedLine), r.err.size() - seedLine.size()) << r.err;
}

// --until ends a live run there, as the score's end does (from 10 s the score
// alone would run for minutes); under --safe there is no flash warning, and a run
// without --seed names the seed it took.
TEST(Presentation, UntilEndsTheRunAndTheSeedIsAlwaysNamed) {
    const auto began = std::chrono::steady_clock::now();
    auto r = runProgram(
        {canopy(), "--windowed", "--start", "10", "--until", "10.25", "--safe", "--dir", binDir()},
        {"SDL_AUDIODRIVER=", "PULSE_SERVER=unix:/nonexistent/pulse", "AUDIODEV=/nonexistent"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(seconds, 60.0);
    EXPECT_EQ(r.err.find("flashes"), std::string::npos) << r.err;
    EXPECT_EQ(countLines(r.err), 2) << r.err; // the sound-off line and the seed
    const size_t at = r.err.rfind("canopy: seed ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string digits = r.err.substr(at + 13, r.err.size() - at - 14);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << r.err;
}

// A chosen music file that is not an MP3: one line naming it, then the score
// runs to its end silent.
TEST(Presentation, UndecodableMusicIsOneLineAndTheScoreRunsSilent) {
    std::string song = canopy_test::tempDir("cli-music") + "/notes.mp3";
    { std::ofstream(song) << "these are words, not music\n"; }
    auto r = runProgram(
        {canopy(), "--windowed", "--start", "177.5", "--seed", "5", "--dir", binDir(), "--music",
         song},
        {"SDL_AUDIODRIVER=", "PULSE_SERVER=unix:/nonexistent/pulse", "AUDIODEV=/nonexistent"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countLines(r.err), 4) << r.err; // the warning, the sound-off line, the seed
    EXPECT_NE(r.err.find("canopy: " + song + ": not an MP3 stream; playing without sound\n"),
              std::string::npos)
        << r.err;
}

// The recording takes the chosen music too: a chosen file it cannot decode is
// named in its one line, though the data folder's soundtrack is fine.
TEST(Presentation, RecordingTakesTheChosenMusic) {
    std::string dir = canopy_test::tempDir("cli-record-music");
    std::string song = dir + "/notes.mp3";
    { std::ofstream(song) << "these are words, not music\n"; }
    auto r = runProgram({canopy(), "--record", dir + "/frame%03d.png", "--dir", binDir(), "--fps",
                         "5", "--start", "40", "--until", "40.4", "--seed", "2", "--music", song},
                        {"DISPLAY="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("canopy: " + song + ": "), 0u) << r.err;
    EXPECT_NE(r.err.find("silent spectrum"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kq_"), std::string::npos) << r.err;
}

// Which data folder the real program takes, started from a folder with a stray
// data/ (a readme alone) or with --dir: a folder without Canopy's files is never
// played; the search goes on to the program's data with one line naming what it
// passed over, and --dir at such a folder is refused in one line with status 1,
// live and recording alike.
TEST(Presentation, OnlyAFolderWithCanopysFilesIsPlayed) {
    namespace fs = std::filesystem;
    const fs::path root = canopy_test::tempDir("cli-data-folder");
    const fs::path stray = root / "stray";
    fs::create_directories(stray / "data");
    std::ofstream(stray / "data/readme.txt") << "my notes\n";
    const fs::path empty = root / "empty";
    fs::create_directories(empty);
    // An installed tree: the program copied to prefix/bin, its data in prefix/share/canopy.
    const fs::path prefix = root / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/canopy");
    fs::copy_file(canopy(), prefix / "bin/canopy");
    // FFmpeg's module, where the installed program looks for it.
    const fs::path modules = (prefix / "bin" / CANOPY_INSTALLED_MODULES).lexically_normal();
    fs::create_directories(modules);
    fs::create_symlink(fs::path(binDir()) / CANOPY_FFMPEG_MODULE, modules / CANOPY_FFMPEG_MODULE);
    fs::create_directory_symlink(fs::path(binDir()) / "data", prefix / "share/canopy/data");
    fs::create_symlink(fs::path(binDir()) / "kq_-_lume(fin).mp3",
                       prefix / "share/canopy/kq_-_lume(fin).mp3");
    const std::string installed = (prefix / "bin/canopy").string();
    const std::string film = (root / "f%03d.png").string();
    const std::vector<std::string> record = {"--record", film,      "--overwrite", "--fps",
                                             "5",        "--until", "0.4",         "--quiet"};
    const std::vector<std::string> live = {"--windowed", "--until", "0.3", "--safe"};
    auto with = [](std::string program, std::vector<std::string> args,
                   const std::vector<std::string>& more) {
        args.insert(args.begin(), program);
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::string passedOver = "canopy: " + (stray / "data").string() +
                                   " is not Canopy's (no soundtrack beside it, or "
                                   "none of the files canopy-data(5) lists); using the data in ";
    const std::string refused = "canopy: --dir " + stray.string() +
                                ": holds none of Canopy's files (neither its soundtrack "
                                "\"kq_-_lume(fin).mp3\" nor any file of data/ that canopy-data(5) "
                                "lists)\n";
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        int status;
        std::string firstLine; // what the first line of standard error starts with
        int lines;             // of standard error
    };
    const Case cases[] = {
        {"a stray data/ in the working folder: the build tree's data", with(canopy(), record, {}),
         0, passedOver + binDir() + "\n", 1},
        {"a stray data/ in the working folder: the installed data", with(installed, record, {}), 0,
         passedOver + (prefix / "share/canopy").string() + "\n", 1},
        {"--dir at a stray data/, recording", with(canopy(), record, {"--dir", stray.string()}), 1,
         refused, 1},
        {"--dir at a stray data/, live", with(canopy(), live, {"--dir", stray.string()}), 1,
         refused, 1},
        {"--dir . at a stray data/, named as its folder", with(canopy(), live, {"--dir", "."}), 1,
         refused, 1},
        {"--dir at an empty folder, live", with(canopy(), live, {"--dir", empty.string()}), 1,
         "canopy: --dir " + empty.string() + ": holds none of Canopy's files", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = runProgram(
            c.argv,
            {"SDL_AUDIODRIVER=", "PULSE_SERVER=unix:/nonexistent/pulse", "AUDIODEV=/nonexistent"},
            stray.string());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind(c.firstLine, 0), 0u) << r.err;
        EXPECT_EQ(countLines(r.err), c.lines) << r.err;
        if (c.status == 0) {
            EXPECT_TRUE(fs::exists(root / "f001.png"));
        }
        fs::remove(root / "f001.png");
    }
}

// The recording's refusals of its file name, started in a fresh folder as the
// manual's examples are: each one line of ours, "canopy: " and the full path,
// status 2. The manual's PNG example, its folder made first, records.
TEST(Presentation, TheRecordingsRefusalsNameTheFullPath) {
    namespace fs = std::filesystem;
    const fs::path fresh = canopy_test::tempDir("cli-record-names");
    std::ofstream(fresh / "taken.mp4") << "x";
    const std::string at = "canopy: " + fresh.string() + "/";
    struct Case {
        std::string name;
        std::string line;
    };
    const Case cases[] = {
        {"frames/f%05d.png",
         at + "frames/f%05d.png: the folder frames does not exist; make it first (mkdir -p)\n"},
        {"film.avi", at + "film.avi: unknown extension; use .mp4, .mkv, or a .png name with a "
                          "frame number field such as frame%05d.png\n"},
        {"nowhere/film.mp4",
         at + "nowhere/film.mp4: the folder nowhere does not exist; make it first (mkdir -p)\n"},
        {"taken.mp4", at + "taken.mp4: already exists; add --overwrite to replace it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runProgram({canopy(), "--record", c.name, "--fps", "10", "--until", "0.2"},
                            {"DISPLAY="}, fresh.string());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line);
    }
    fs::create_directory(fresh / "frames");
    auto r = runProgram({canopy(), "--record", "frames/f%05d.png", "--fps", "10", "--until", "0.2",
                         "--quiet", "--dir", binDir()},
                        {"DISPLAY="}, fresh.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(fresh / "frames/f00001.png"));
}
