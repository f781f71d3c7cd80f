// canopy-inspect spectrum: the 512 values of the offline analyser at a position of
// an MP3 made in the test, exit 1 for undecodable files, exit 2 for bad arguments.
#include "audio/audio_analysis.h"
#include "support/run_program.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using canopy_test::ProgramResult;

namespace {

// Runs canopy-inspect as a separate process and judges it by its exit status, standard output and
// standard error. The helper puts the program's path and the spectrum command in front of the
// arguments under test, and the raw output is then split into words. The first test also decodes
// the same MP3 in-process and calls the analyser directly, so program and library start from the
// same file. The second feeds in files that cannot be decoded and malformed arguments, which must
// end in different exit codes.
ProgramResult inspectSpectrum(std::vector<std::string> args) {
    args.insert(args.begin(), {canopy_test::binDir() + "/canopy-inspect", "spectrum"});
    return canopy_test::runProgram(args);
}

// Extraction with >> swallows runs of blanks and the final newline, so spacing has to be checked
// on the raw text instead.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

TEST(InspectSpectrum, PrintsTheAnalysersBandsOnOneLine) {
    const std::string d = canopy_test::tempDir("inspect_spectrum");
    std::string mp3 = canopy_test::makeMp3(
        d, "tone", 44100, 1, canopy_test::sineWave(canopy_test::bandHz(67), 0.5, 2.0, 44100));
    ASSERT_FALSE(mp3.empty());
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(mp3, mono, error)) << error;

    ProgramResult r = inspectSpectrum({mp3, "1.25"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // back() and out[0] below need at least one character, so an empty output ends the test here.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    // The first newline is also the last character, which makes the output exactly one line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    EXPECT_EQ(r.out.find("  "), std::string::npos);
    EXPECT_NE(r.out[0], ' ');

    // The same figures as the analyser at sample 1.25 * 44100, each "%.6f".
    float bands[canopy::kSpectrumBands];
    canopy::spectrumAt(mono, 55125, bands);
    auto printed = words(r.out);
    ASSERT_EQ(printed.size(), 512u);
    for (int k = 0; k < canopy::kSpectrumBands; ++k) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.6f", static_cast<double>(bands[k]));
        EXPECT_EQ(printed[static_cast<size_t>(k)], expected) << k;
    }
    // The loop above proves agreement with the analyser; this pins the scale itself, with 0.05 of
    // slack around the tone's 0.5.
    EXPECT_NEAR(std::stod(printed[67]), 0.5, 0.05);

    // Before the music and after its end: all zero.
    for (const char* at : {"0", "2.0", "99"}) {
        r = inspectSpectrum({mp3, at});
        EXPECT_EQ(r.status, 0) << at;
        auto zeros = words(r.out);
        ASSERT_EQ(zeros.size(), 512u) << at;
        for (const auto& w : zeros)
            EXPECT_EQ(w, "0.000000") << at;
    }
}

TEST(InspectSpectrum, UndecodableFilesExitOneAndBadArgumentsExitTwo) {
    const std::string d = canopy_test::tempDir("inspect_spectrum_fail");
    std::FILE* f = std::fopen((d + "/junk.mp3").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not an mp3 file at all", f);
    std::fclose(f);
    for (const std::string& file : {d + "/missing.mp3", d + "/junk.mp3", d}) {
        ProgramResult r = inspectSpectrum({file, "1"});
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "");
        // rfind with position 0 matches at the start alone, so this is a prefix test.
        EXPECT_EQ(r.err.rfind("canopy-inspect spectrum: " + file, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // x.mp3 is never created, so status 2 rather than 1 shows that the arguments are refused
    // before the file matters. 1e400 is too large for a double.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {d + "/x.mp3"},
                                               {d + "/x.mp3", "1", "2"},
                                               {d + "/x.mp3", "abc"},
                                               {d + "/x.mp3", "1.5s"},
                                               {d + "/x.mp3", ""},
                                               {d + "/x.mp3", "-1"},
                                               {d + "/x.mp3", "nan"},
                                               {d + "/x.mp3", "inf"},
                                               {d + "/x.mp3", "1e400"}}) {
        ProgramResult r = inspectSpectrum(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: canopy-inspect spectrum FILE SECONDS"), std::string::npos)
            << r.err;
    }
}
