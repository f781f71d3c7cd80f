// Whole runs of the real canopy program on damaged data folders made here, one
// case per kind of damage: it must end by itself with status 0 and say at most one
// line per damaged file (in the sanitizer build, with no report). Each case plays
// the last two seconds of the score in a window and records half a second with
// --record; every loader runs at start-up whatever the start. A folder without a
// single one of Canopy's files is refused instead, in one line with status 1.
#include "facts/data_files.h"
#include "support/image_files.h"
#include "support/run_program.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using canopy_test::Bytes;

namespace {

const std::vector<std::string>& dataFiles() {
    namespace f = canopy::files;
    static const std::vector<std::string> files = {
        f::kTree1,        f::kTree2,        f::kAmbientImage, f::kAmbientMove,
        f::kCircleImage,  f::kCircleBlend,  f::kCircleMove,   f::kGradientImage,
        f::kCreditsImage, f::kCreditsModel, f::kFontImage,    f::kFontMetrics,
    };
    return files;
}

// Every file the program reads: the data files and the soundtrack.
std::vector<std::string> everyFile() {
    std::vector<std::string> all = dataFiles();
    all.push_back(canopy::files::kMusic);
    return all;
}

std::vector<std::string> pictures() {
    std::vector<std::string> out;
    for (const std::string& f : dataFiles())
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".png") == 0)
            out.push_back(f);
    return out;
}

std::string staged(const std::string& file) {
    return canopy_test::binDir() + "/" + file;
}

// A copy of the staged stand-in data and soundtrack in `root`.
void copyIntact(const std::string& root) {
    fs::create_directories(root + "/data");
    for (const std::string& f : everyFile())
        fs::copy_file(staged(f), root + "/" + f);
}

void replace(const std::string& path, const Bytes& bytes) {
    fs::remove_all(path);
    ASSERT_TRUE(canopy_test::writeBytes(path, bytes)) << path;
}

// A soundtrack of the given rate and channels: four seconds of beats on band 67.
void soundtrack(const std::string& root, int rate, int channels, const std::string& options) {
    std::vector<float> pcm(static_cast<size_t>(4 * rate * channels));
    for (size_t n = 0; n < pcm.size() / channels; ++n) {
        const double t = static_cast<double>(n) / rate;
        const float s = (t - static_cast<int>(t * 2) / 2.0) < 0.05
                            ? static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 2890.0 * t))
                            : 0.0f;
        for (int c = 0; c < channels; ++c)
            pcm[n * channels + c] = s;
    }
    const std::string mp3 = canopy_test::makeMp3(root, "track", rate, channels, pcm, options);
    ASSERT_FALSE(mp3.empty()) << "lame could not encode the soundtrack";
    fs::rename(mp3, root + "/" + canopy::files::kMusic);
}

struct FaultCase {
    const char* name;
    // Makes the folder the run uses, under `root`; returns its path.
    std::function<std::string(const std::string& root)> make;
    std::vector<std::string> named; // files each named by exactly one line
    bool refused = false;           // none of Canopy's files: one line, status 1
};

// gtest names a case by this, not by its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<FaultCase>& faultCases() {
    namespace f = canopy::files;
    static const std::vector<FaultCase> cases = {
        {"NoDataFolder", [](const std::string& root) { return root; }, {}, true},
        {"EmptyDataFolder",
         [](const std::string& root) {
             fs::create_directories(root + "/data");
             return root;
         },
         {},
         true},
        {"DataIsAFile",
         [](const std::string& root) {
             canopy_test::writeBytes(root + "/data", Bytes{'x'});
             fs::copy_file(staged(f::kMusic), root + "/" + f::kMusic);
             return root;
         },
         dataFiles()},
        {"EveryFileEmpty",
         [](const std::string& root) {
             copyIntact(root);
             for (const std::string& file : everyFile())
                 replace(root + "/" + file, {});
             return root;
         },
         everyFile()},
        {"EveryFileCutInHalf",
         [](const std::string& root) {
             copyIntact(root);
             for (const std::string& file : everyFile()) {
                 const Bytes whole = canopy_test::readBytes(staged(file));
                 replace(root + "/" + file, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
             }
             return root;
         },
         // A model or a soundtrack cut short still holds what comes before the cut.
         [] {
             std::vector<std::string> named;
             for (const std::string& file : dataFiles())
                 if (file != canopy::files::kCreditsModel)
                     named.push_back(file);
             return named;
         }()},
        {"EveryFileRandomBytes",
         [](const std::string& root) {
             copyIntact(root);
             for (const std::string& file : everyFile())
                 replace(root + "/" + file, canopy_test::randomBytes(77));
             return root;
         },
         everyFile()},
        {"EveryFileADirectory",
         [](const std::string& root) {
             copyIntact(root);
             for (const std::string& file : everyFile()) {
                 fs::remove(root + "/" + file);
                 fs::create_directories(root + "/" + file);
             }
             return root;
         },
         everyFile()},
        {"PicturesClaimTheLargestSizeWithNoData",
         [](const std::string& root) {
             copyIntact(root);
             for (const std::string& file : pictures())
                 replace(root + "/" + file, canopy_test::pngHeaderOnly(8192, 8192));
             return root;
         },
         pictures()},
        {"SoundtrackMono",
         [](const std::string& root) {
             copyIntact(root);
             soundtrack(root, 44100, 1, "-b 96");
             return root;
         },
         {}},
        {"Soundtrack48kHz",
         [](const std::string& root) {
             copyIntact(root);
             soundtrack(root, 48000, 2, "-b 192");
             return root;
         },
         {}},
        {"Soundtrack8kHz",
         [](const std::string& root) {
             copyIntact(root);
             soundtrack(root, 8000, 1, "-b 16 --resample 8");
             return root;
         },
         {}},
        {"SoundtrackOnlyATag",
         [](const std::string& root) {
             copyIntact(root);
             const Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 14,  'T', 'I',
                                'T', '2', 0,   0, 0, 4, 0, 0, 0, 'a', 'b', 'c'};
             replace(root + "/" + f::kMusic, tag);
             return root;
         },
         {f::kMusic}},
        {"SoundtrackCutInHalf",
         [](const std::string& root) {
             copyIntact(root);
             const Bytes whole = canopy_test::readBytes(staged(f::kMusic));
             replace(root + "/" + f::kMusic,
                     Bytes(whole.begin(), whole.begin() + whole.size() / 2));
             return root;
         },
         {}},
        {"FolderNameWithSpacesQuotesAndPercents",
         [](const std::string& root) {
             const std::string folder = root + "/it's a \"data\" folder 100% %s%n";
             copyIntact(folder);
             return folder;
         },
         {}},
    };
    return cases;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// The data file a line names: the longest name it holds, "" for none. Names are
// relative, so "data/tr1.png" and the soundtrack's name can be told apart.
std::string fileNamedBy(const std::string& line) {
    std::string best;
    for (const std::string& f : everyFile())
        if (line.find(f) != std::string::npos && f.size() > best.size())
            best = f;
    return best;
}

class FaultRun : public testing::TestWithParam<FaultCase> {};

// A run that ended by itself with status 0 and no sanitizer report, whose lines each
// name one of `named` once; besides them only `soundOff` lines about the missing
// sound device, and a live run's flash warning and its seed.
void expectOneLinePerDamagedFile(const canopy_test::ProgramResult& r,
                                 const std::vector<std::string>& named, int soundOff) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    std::map<std::string, int> seen;
    int soundOffSeen = 0;
    int flashWarnings = 0, seedLines = 0; // a live run's own two lines, once each at most
    for (const std::string& line : lines(r.err)) {
        if (line.rfind("canopy: sound is off", 0) == 0) {
            ++soundOffSeen;
            continue;
        }
        if (line.rfind("canopy: the presentation flashes", 0) == 0) {
            ++flashWarnings;
            continue;
        }
        if (line.rfind("canopy: seed ", 0) == 0) {
            ++seedLines;
            continue;
        }
        const std::string file = fileNamedBy(line);
        EXPECT_FALSE(file.empty()) << "a line naming no file: " << line;
        ++seen[file];
    }
    EXPECT_EQ(soundOffSeen, soundOff) << r.err;
    EXPECT_LE(flashWarnings, 1) << r.err;
    EXPECT_LE(seedLines, 1) << r.err;
    std::map<std::string, int> expected;
    for (const std::string& file : named)
        expected[file] = 1;
    EXPECT_EQ(seen, expected) << r.err;
}

} // namespace

TEST_P(FaultRun, EndsByItselfWithAtMostOneLinePerDamagedFile) {
    const FaultCase& c = GetParam();
    ASSERT_TRUE(fs::exists(staged(canopy::files::kTree1))) << "build the stage-data target";
    const std::string folder = c.make(canopy_test::tempDir(std::string("fault-") + c.name));
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const std::string canopy = canopy_test::binDir() + "/canopy";
    const std::vector<std::string> noSound = {
        "SDL_AUDIODRIVER=", "PULSE_SERVER=unix:/nonexistent/pulse", "AUDIODEV=/nonexistent"};

    if (c.refused) {
        const std::string movie =
            canopy_test::tempDir(std::string("fault-movie-") + c.name) + "/a.mp4";
        const std::string line = "canopy: --dir " + folder + ": holds none of Canopy's files";
        for (const auto& [what, argv] :
             {std::pair<const char*, std::vector<std::string>>{
                  "live", {canopy, "--windowed", "--until", "0.5", "--dir", folder}},
              {"--record", {canopy, "--record", movie, "--until", "0.5", "--dir", folder}}}) {
            SCOPED_TRACE(what);
            const canopy_test::ProgramResult r = canopy_test::runProgram(argv, noSound);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_FALSE(fs::exists(movie));
        return;
    }

    SCOPED_TRACE("live");
    expectOneLinePerDamagedFile(
        canopy_test::runProgram({canopy, "--windowed", "--start", "176", "--until", "176.5",
                                 "--seed", "7", "--dir", folder},
                                noSound),
        c.named, 1);

    // Recorded for half a second: no window and no sound device, the same loaders.
    SCOPED_TRACE("--record");
    const std::string movie = canopy_test::tempDir(std::string("fault-movie-") + c.name) + "/a.mp4";
    expectOneLinePerDamagedFile(
        canopy_test::runProgram({canopy, "--record", movie, "--quiet", "--start", "176", "--until",
                                 "176.5", "--fps", "10", "--seed", "7", "--dir", folder},
                                {"DISPLAY="}),
        c.named, 0);
    EXPECT_TRUE(fs::exists(movie));
}

INSTANTIATE_TEST_SUITE_P(Damage, FaultRun, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });
