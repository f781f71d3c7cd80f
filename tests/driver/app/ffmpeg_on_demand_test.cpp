// Which runs of canopy load FFmpeg's libraries, from the dynamic loader's own
// account (LD_DEBUG=files): a live run of the soundtrack or of another MP3 never
// does; a recording does, and so does --music with an Ogg file, which still
// plays live and is still the recording's sound.
#include "support/png_io.h"
#include "support/run_program.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using canopy_test::binDir;
using canopy_test::runProgram;

namespace {

// Every shared library the loader opened, as LD_DEBUG=files names it.
std::vector<std::string> loadedLibraries(const std::string& err) {
    // Matches loader lines such as "file=libm.so.6 [0];  needed by ./canopy [0]" and captures only
    // "libm.so.6". The two alternatives cover libraries linked in at start-up and those opened
    // later with dlopen; other lines that begin with "file=", such as those about link maps, do
    // not match.
    static const std::regex opened(R"(file=(\S+) \[\d+\];\s+(needed|dynamically loaded) by)");
    std::vector<std::string> files;
    for (std::sregex_iterator at(err.begin(), err.end(), opened), end; at != end; ++at)
        files.push_back((*at)[1]);
    return files;
}

// Compares by substring, so "libavcodec" matches a bare name, a versioned one such as
// "libavcodec.so.60" or a full path. An empty `files` gives false, which a caller cannot tell from
// a real absence.
bool namesAny(const std::vector<std::string>& files, std::initializer_list<const char*> parts) {
    for (const std::string& file : files)
        for (const char* part : parts)
            if (file.find(part) != std::string::npos)
                return true;
    return false;
}

} // namespace

TEST(FfmpegOnDemand, OnlyRunsThatDecodeOtherMusicOrRecordLoadIt) {
    const std::string dir = canopy_test::tempDir("ffmpeg-on-demand");
    const auto tone = canopy_test::sineWave(440.0, 0.5, 2.0, 44100);
    const std::string mp3 = canopy_test::makeMp3(dir, "tone", 44100, 1, tone);
    ASSERT_FALSE(mp3.empty());
    const std::string wav = dir + "/tone.wav";
    ASSERT_TRUE(canopy_test::writeWav(wav, 44100, 1, tone));
    const std::string ogg = dir + "/tone.ogg";
    // The paths go through a shell, hence the single quotes; a status of 0 means ffmpeg ran and
    // wrote the Ogg file that two of the cases below need.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a libvorbis '" +
                           ogg + "'")
                              .c_str()),
              0);
    const std::string program = binDir() + "/canopy";
    const std::string film = dir + "/ogg.mp4";
    const std::vector<std::string> live = {program, "--windowed", "--until", "0.5",
                                           "--dir", binDir(),     "--safe"};
    // Takes `args` by value, so `live` itself stays unchanged and each case adds its --music to
    // the same base command.
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        bool loadsFfmpeg;
    } cases[] = {
        {"live, the soundtrack", live, false},
        {"live, another MP3", with(live, {"--music", mp3}), false},
        {"live, an Ogg file", with(live, {"--music", ogg}), true},
        {"recording PNG frames",
         {program, "--record", dir + "/f%03d.png", "--overwrite", "--fps", "5", "--until", "0.2",
          "--quiet", "--dir", binDir()},
         true},
        {"recording a film of an Ogg file",
         {program, "--record", film, "--overwrite", "--fps", "5", "--until", "1", "--quiet",
          "--dir", binDir(), "--music", ogg},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loader writes its account to stderr by default, so `r.err` holds it mixed with
        // canopy's own messages.
        auto r = runProgram(c.argv, {"LD_DEBUG=files",
                                     "SDL_AUDIODRIVER=", "PULSE_SERVER=unix:/nonexistent/pulse",
                                     "AUDIODEV=/nonexistent"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> files = loadedLibraries(r.err);
        // Guards the cases that expect false: with no loader output the list would be empty and
        // they would pass without proving anything. Any dynamically linked run names libc.so.
        ASSERT_TRUE(namesAny(files, {"libc.so"})) << "no loader account in:\n" << r.err;
        EXPECT_EQ(namesAny(files, {"libavcodec", "libavformat", "libavutil", "libswscale",
                                   "libswresample", CANOPY_FFMPEG_MODULE}),
                  c.loadsFfmpeg);
        // The chosen music is played, not refused.
        EXPECT_EQ(r.err.find("playing without sound"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("silent spectrum"), std::string::npos) << r.err;
    }
    // The Ogg file's sound is the film's.
    auto inspect = runProgram({binDir() + "/canopy-inspect", "video", film});
    EXPECT_EQ(inspect.status, 0) << inspect.err;
    // Reads the film written by the last case, so it must follow the loop. The spaces at both ends
    // make the codecs and the rate match as whole fields; 44100 is the rate the tone was made at.
    EXPECT_NE(inspect.out.find(" h264 aac 44100 "), std::string::npos) << inspect.out;
}
