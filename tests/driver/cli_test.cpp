// The canopy program's command line and its start-up failures, run as a child process.
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(CommandLine, BadOptionsPrintTheUsageAndExit2) {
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
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{canopy()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = runProgram(argv);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[1 % args.size()];
        EXPECT_NE(r.err.find("--windowed"), std::string::npos) << "usage missing for " << args[0];
    }
}

TEST(CommandLine, HelpAndVersionExit0) {
    auto help = runProgram({canopy(), "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--windowed", "--start",     "--seed",  "--dir",       "--version", "--loop",
          "--overlay",  "--shots",     "--music", "--av-offset", "--safe",    "--monitor",
          "--size",     "--pixelated", "Escape",  "Space",       "Left",      "Page Up",
          "Home",       "F1",          "F11",     "Alt+Enter",   "F12"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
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
// standard error are the one sound-off line. The largest audio/visual offset is
// accepted.
TEST(Presentation, EndsByItselfWithOnlyTheSoundOffLine) {
    auto r = runProgram(
        {canopy(), "--windowed", "--start", "177", "--seed", "5", "--dir", binDir(), "--av-offset",
         "-1000"},
        {"SDL_AUDIODRIVER=", "PULSE_SERVER=unix:/nonexistent/pulse", "AUDIODEV=/nonexistent"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("sound is off"), std::string::npos) << r.err;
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
    EXPECT_EQ(countLines(r.err), 2) << r.err; // and the sound-off line
    EXPECT_NE(r.err.find(song + ": not an MP3 stream; playing without sound\n"), std::string::npos)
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
    EXPECT_EQ(r.err.find(song + ": "), 0u) << r.err;
    EXPECT_NE(r.err.find("silent spectrum"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kq_"), std::string::npos) << r.err;
}
