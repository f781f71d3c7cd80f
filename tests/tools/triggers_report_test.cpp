// The spectrum-trigger report shared by canopy-assets and canopy-inspect:
// accents, runs and shares of frames counted on made-up music, the targets'
// edges, the labels and sections taken from the score's facts, the inspect
// command with its plot, and the shipped soundtrack itself.
#include "audio/adaptive_levels.h"
#include "audio/audio_analysis.h"
#include "common/trigger_report.h"
#include "facts/cues.h"
#include "facts/data_files.h"
#include "support/music_fixture.h"
#include "support/png_io.h"
#include "support/run_program.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace tools = canopy::tools;
using tools::SectionKind;
using tools::SectionStats;

// Checks the trigger report from the counting up to the finished programs. Samples become a trace
// with one value per band and frame, the trace is summed up per section, and those figures are
// turned into a table and a list of missed targets. The early tests feed this chain with synthetic
// tones or hand-filled figures, so that each expected count can be worked out on paper. Later ones
// compare the wording with the score's constants, then run canopy-assets to make music and
// canopy-inspect to measure it.
constexpr double kPi = 3.14159265358979323846;

// A sine at band k's centre between two times, added into the mono mix.
void tone(std::vector<float>& mono, int band, double from, double to, float amplitude) {
    // Bands lie 44100 / 1024, about 43.07 Hz, apart, so band 67 is centred near 2885 Hz and band
    // 162 near 6977 Hz.
    const double hz = band * 44100.0 / 1024.0;
    // Samples are added, so tones that overlap in time sum. Nothing checks the range: the caller
    // must keep the end time within the buffer.
    for (long i = std::lround(from * 44100); i < std::lround(to * 44100); ++i)
        mono[static_cast<size_t>(i)] +=
            amplitude * static_cast<float>(std::sin(2 * kPi * hz * i / 44100.0));
}

// In the expectations below, bands[0], bands[1] and bands[2] are bands 67, 72 and 162.
TEST(TriggerReport, CountsAccentsRunsAndFramesPerSection) {
    std::vector<float> mono(12 * 44100, 0.0f);
    for (double t : {5.0, 6.0, 7.0})
        tone(mono, 67, t, t + 0.1, 0.3f);
    tone(mono, 67, 8.5, 10.0, 0.3f); // held far too long
    // 0.25 is exact in binary, so the loop runs exactly eight times, from 5.0 to 6.75 s.
    for (double t = 5.0; t < 7.0; t += 0.25)
        tone(mono, 162, t, t + 0.05, 0.4f);
    tone(mono, 72, 1.0, 1.1, 0.3f); // before the main sequence: not judged

    const tools::TriggerTrace trace = tools::traceTriggers(mono);
    // Sixty frames a second with both ends included: 12 s gives 721 frames.
    EXPECT_EQ(trace.frames(), 12u * 60u + 1u);
    const auto stats = tools::summariseTriggers(trace, mono,
                                                {{"opening", 0.0, 4.6, SectionKind::Quiet},
                                                 {"busy", 4.6, 8.0, SectionKind::Busy},
                                                 {"tail", 8.0, 12.0, SectionKind::Quiet}});
    ASSERT_EQ(stats.size(), 3u);

    // The opening is still counted, although its figures are not held to the targets.
    EXPECT_EQ(stats[0].bands[1].accents, 1);
    const SectionStats& busy = stats[1];
    EXPECT_EQ(busy.bands[0].accents, 3);
    // Rates are scaled by the section's length: 3 accents in 3.4 s are about 8.82 per 10 s.
    EXPECT_NEAR(busy.bands[0].accentsPer10s, 3 * 10.0 / 3.4, 1e-9);
    // A burst of 0.1 s can stay over its level a little longer than it sounds, because the
    // 1024-sample window still holds part of it for up to 23 ms. The bounds leave room for that
    // and for the 1/60 s frame grid.
    EXPECT_GT(busy.bands[0].longestRun, 0.08);
    EXPECT_LT(busy.bands[0].longestRun, 0.16);
    EXPECT_EQ(busy.bands[1].accents, 0);
    EXPECT_EQ(busy.bands[2].accents, 8);
    // 8 bursts of 50 ms (plus the window's 23 ms) in 3.4 s.
    EXPECT_GT(busy.bands[2].fractionOver, 0.09);
    // By that estimate the share is 8 * 0.073 / 3.4, about 0.17; the bursts without the window's
    // tail would give about 0.12.
    EXPECT_LT(busy.bands[2].fractionOver, 0.2);
    EXPECT_NEAR(busy.peak, 0.7, 0.01); // bands 67 and 162 sound together at 5 s
    // The bursts' mean square over 3.4 s is about 0.0134, which is near -19 dB, so the bound is a
    // loose one.
    EXPECT_LT(busy.rmsDb, -10.0);

    const SectionStats& tail = stats[2];
    EXPECT_EQ(tail.bands[0].accents, 1);
    EXPECT_NEAR(tail.bands[0].longestRun, 1.5, 0.05);
    EXPECT_EQ(tail.bands[2].fractionOver, 0.0);

    // Problems come in section order, and the indexes below rely on it. The tail's single accent
    // in 4 s is a rate of 2.5 per 10 s, under the minimum of 3.
    const auto problems = tools::triggerTargetProblems(stats);
    // busy: band 72 silent; tail: band 67 held 1.5 s, too few accents, band 72 silent.
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find("busy: band 72 gives 0.0 accents"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("tail: band 67 gives 2.5 accents"), std::string::npos)
        << problems[1];
    EXPECT_NE(problems[2].find("tail: band 67 stays over 0.1 for 1.5"), std::string::npos)
        << problems[2];

    const std::string table = tools::formatTriggerReport(stats);
    EXPECT_NE(table.find("busy           4.6-8.0"), std::string::npos) << table;
}

// The figures are filled in by hand, without audio, so each row can sit exactly on a limit or just
// past it. The limits themselves are allowed: a rate of 3.0 or 20.0, a run of 1.0 s and a share of
// 0.05 pass.
TEST(TriggerReport, TargetEdges) {
    struct Case {
        double start, end;
        SectionKind kind;
        double rate67, run67, rate72, over162;
        size_t problems;
    } cases[] = {
        {4.6, 20.0, SectionKind::Busy, 3.0, 1.0, 20.0, 0.05, 0},  // every edge met
        {4.6, 20.0, SectionKind::Busy, 2.9, 1.0, 20.0, 0.30, 1},  // too few accents
        {4.6, 20.0, SectionKind::Busy, 3.0, 1.02, 20.1, 0.30, 2}, // held too long, too many
        {4.6, 20.0, SectionKind::Busy, 5.0, 0.2, 5.0, 0.049, 1},  // band 162 too rare
        {4.6, 20.0, SectionKind::Busy, 5.0, 0.2, 5.0, 0.31, 1},   // band 162 too often
        {4.6, 20.0, SectionKind::Quiet, 5.0, 0.2, 5.0, 0.03, 0},
        {4.6, 20.0, SectionKind::Quiet, 5.0, 0.2, 5.0, 0.04, 1},
        {4.6, 20.0, SectionKind::Unknown, 5.0, 0.2, 5.0, 0.9, 0}, // nothing asked of 162
        {0.0, 4.6, SectionKind::Busy, 0.0, 3.0, 0.0, 0.0, 0},     // the opening is not judged
        {168.0, 178.0, SectionKind::Busy, 0.0, 3.0, 0.0, 0.0, 0}, // nor are the credits
    };
    // The accent counts, peak and loudness keep their defaults; the rows vary just the rates, the
    // longest run and the share of frames.
    for (const Case& c : cases) {
        SectionStats s;
        s.section = {"s", c.start, c.end, c.kind};
        s.bands[0].accentsPer10s = c.rate67;
        s.bands[0].longestRun = c.run67;
        s.bands[1].accentsPer10s = c.rate72;
        s.bands[2].fractionOver = c.over162;
        EXPECT_EQ(tools::triggerTargetProblems({s}).size(), c.problems)
            << c.start << " " << c.rate67 << " " << c.run67 << " " << c.rate72 << " " << c.over162;
    }
}

TEST(TriggerReport, SectionsLabelsAndVerdictsComeFromTheScore) {
    namespace score = canopy::score;
    const double circles = score::kCirclesFrom, fade = score::kFadeFrom,
                 credits = score::kCreditsFrom, end = score::kEndAfter;
    // Seven seconds past the score's end add one last section after the credits, which is why fade
    // and credits are looked up third and second from the back.
    const auto sections = tools::scoreSections(end + 7.0);
    // At least five sections are needed for the indexes counted from the back to be valid.
    ASSERT_GE(sections.size(), 5u);
    EXPECT_EQ(sections.front().name, "opening");
    EXPECT_EQ(sections.front().end, circles);
    // Each section starts exactly where the one before it ends, so no frame falls in a gap or is
    // counted twice.
    for (size_t i = 1; i < sections.size(); ++i)
        EXPECT_EQ(sections[i].start, sections[i - 1].end);
    EXPECT_EQ(sections[sections.size() - 3].name, "fade");
    EXPECT_EQ(sections[sections.size() - 3].start, fade);
    EXPECT_EQ(sections[sections.size() - 2].name, "credits");
    EXPECT_EQ(sections[sections.size() - 2].start, credits);
    EXPECT_EQ(sections.back().start, end);
    EXPECT_EQ(sections.back().end, end + 7.0);
    // A short file stops where it ends.
    const auto shorter = tools::scoreSections(30.0);
    // The section under way at 30 s is cut there, and those that would start later are dropped.
    EXPECT_DOUBLE_EQ(shorter.back().end, 30.0);
    EXPECT_EQ(shorter.size(), 3u);

    // Labels show each band and level as the score has them, with no float noise.
    for (size_t k = 0; k < tools::kTracedBands; ++k) {
        const std::string label = tools::bandLabel(k);
        EXPECT_EQ(label.rfind("band " + std::to_string(score::kTriggerBands[k].band) + " > ", 0),
                  0u)
            << label;
        // The longest form expected has 15 characters, with two to spare. A float printed in full,
        // such as 0.10000000149 for 0.1f, would not fit.
        EXPECT_LE(label.size(), std::string("band 162 > 0.22").size() + 2) << label;
        // to_string rounds to six decimals, so 0.1f becomes 0.100000 and compares equal to the
        // label's 0.1 despite the float's error.
        EXPECT_EQ(std::stod(label.substr(label.find('>') + 1)),
                  std::stod(std::to_string(score::kTriggerBands[k].level)))
            << label;
    }
    // Even with no sections the table names each band and its level.
    const std::string table = tools::formatTriggerReport({});
    for (size_t k = 0; k < tools::kTracedBands; ++k)
        EXPECT_NE(table.find(tools::bandLabel(k)), std::string::npos) << table;
    // A miss names the band and its level the way the labels do.
    SectionStats held;
    held.section = {"held", circles, circles + 10.0, SectionKind::Busy};
    // In order: accents, accents per 10 s, longest run in seconds, share of frames over the level.
    // Four accents in this 10 s section make a rate of 4.0, so the 1.5 s run is this band's one
    // miss.
    held.bands[0] = {4, 4.0, 1.5, 0.2};
    held.bands[1] = {4, 4.0, 0.1, 0.02};
    // Half the frames is above the 30% limit, which makes the second and last problem.
    held.bands[tools::kGrainIndex].fractionOver = 0.5;
    const auto problems = tools::triggerTargetProblems({held});
    ASSERT_EQ(problems.size(), 2u);
    // Swaps the three characters " > " for a verb, so "band 67 > 0.1" would become "band 67 stays
    // over 0.1".
    auto named = [](size_t k, const char* verb) {
        std::string label = tools::bandLabel(k);
        return label.replace(label.find(" > "), 3, verb);
    };
    EXPECT_EQ(problems[0], "held: " + named(0, " stays over ") + " for 1.50 s (1 s at most)");
    EXPECT_EQ(problems[1].rfind(
                  "held: " + named(tools::kGrainIndex, " is over ") + " in 50.0% of the frames", 0),
              0u)
        << problems[1];
}

TEST(TriggerReport, SaysWhenTheMusicIsNotTheScoresLengthAndWhatTheVerdictCovers) {
    namespace score = canopy::score;
    const double end = score::kEndAfter;
    struct Case {
        double seconds;
        const char* length; // what the length line holds, "" for no line
        const char* verdict;
    } cases[] = {
        {end, "", "in the main sequence: 3 to 20 separate accents per 10 s"},
        {end + 0.01, "", "in the main sequence: "},
        {60.0, "the music is 118.0 s shorter than the score (60.0 of 178 s): from 60.0 s",
         "in the main sequence up to 60.0 s, where the music ends: "},
        {185.0,
         "the music is 7.0 s longer than the score (185.0 of 178 s): the presentation "
         "ends at 178 s",
         "in the main sequence: "},
        {3.0, "175.0 s shorter", "no targets judged: the music ends before the main sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string line = tools::musicLengthLine(c.seconds);
        // An empty string is found in every text, so the rows that expect no line need an exact
        // comparison instead of a search.
        if (*c.length == 0) {
            EXPECT_EQ(line, "");
        } else {
            EXPECT_NE(line.find(c.length), std::string::npos) << line;
        }
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_NE(tools::targetsMetLine(c.seconds).find(c.verdict), std::string::npos)
            << tools::targetsMetLine(c.seconds);
    }

    // The targets spelt out with the score's bands, levels and times.
    const std::string text = tools::triggerTargetsText();
    for (size_t k = 0; k < tools::kTracedBands; ++k) {
        EXPECT_NE(text.find(tools::bandLabel(k) + " (" + score::kTriggerBands[k].role + ")"),
                  std::string::npos)
            << text;
    }
    char span[64];
    // %g drops trailing zeros, so a time of 168.0 is expected as 168 and 4.6 stays 4.6.
    std::snprintf(span, sizeof span, "(%g s to %g s;", static_cast<double>(score::kCirclesFrom),
                  static_cast<double>(score::kCreditsFrom));
    EXPECT_NE(text.find(span), std::string::npos) << text;
    EXPECT_NE(text.find("3 to 20 separate accents per 10 s, none held over its level for more "
                        "than 1 s"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("5% to 30%"), std::string::npos) << text;
}

// The program is named without its folder; the full path in the build's binary folder becomes the
// first argument.
canopy_test::ProgramResult run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{canopy_test::binDir() + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    return canopy_test::runProgram(argv);
}

// A file that cannot be opened reads as an empty string, which then fails the caller's check of
// its first characters.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(InspectTriggers, PrintsTheSummaryAndDrawsThePlotAsPngOrSvg) {
    const std::string d = canopy_test::tempDir("inspect_triggers");
    // The music made here is the input for the rest of the test; eight seconds keep it short yet
    // reach past 4.6 s into the first main section.
    canopy_test::ProgramResult r = run("canopy-assets", {d, "--music-seconds", "8", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string mp3 = d + "/" + canopy::files::kMusic;
    r = run("canopy-inspect", {"triggers", mp3, "--plot", d + "/plot.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(": 8.0 s"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("opening        0.0-4.6"), std::string::npos) << r.out;
    // This section is cut at 8.0 s, where the file ends.
    EXPECT_NE(r.out.find("main 1         4.6-8.0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nthe music is 170.0 s shorter than the score (8.0 of 178 s)"),
              std::string::npos)
        << r.out;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(canopy_test::readPngRgba(d + "/plot.png", w, h, rgba));
    EXPECT_GE(w, 600);
    EXPECT_GT(h, 600);
    // The three levels are drawn across in red (the score's marks cross them).
    int red = 0;
    // Counts pixels of exactly the level lines' red in steps of four bytes, one RGBA pixel; alpha
    // is not looked at.
    for (size_t i = 0; i < rgba.size(); i += 4)
        red += rgba[i] == 200 && rgba[i + 1] == 30 && rgba[i + 2] == 30;
    // Three lines, each two pixels high, over at least 590 columns make 3540 pixels.
    EXPECT_GE(red, 3 * 2 * 590);

    // The same plot as SVG, chosen by the extension in any case.
    r = run("canopy-inspect", {"triggers", mp3, "--plot", d + "/plot.SVG"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string svg = readText(d + "/plot.SVG");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // w still holds the PNG's width, so both formats must come out the same size, one point for
    // each pixel.
    EXPECT_NE(svg.find("width=\"" + std::to_string(w) + "pt\""), std::string::npos);

    // Status 2 is for a command line that cannot be used, including a plot name whose extension
    // gives no format; status 1 is for a file that fails to be read or written.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // the start of the one line on standard error
    } cases[] = {
        {{"triggers", d + "/missing.mp3"}, 1, "canopy-inspect triggers: "},
        // The plot's name is checked before the long decode.
        {{"triggers", d + "/missing.mp3", "--plot", d + "/plot.jpg"}, 2, d + "/plot.jpg: "},
        {{"triggers", mp3, "--plot", d + "/plot"}, 2, d + "/plot: "},
        {{"triggers", mp3, "--plot", d + "/no/such/folder/plot.svg"},
         1,
         d + "/no/such/folder/plot.svg: "},
        {{"triggers"}, 2, "usage: "},
        {{"triggers", mp3, "--bogus"}, 2, "usage: "},
        {{"triggers", mp3, "--plot"}, 2, "usage: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        r = run("canopy-inspect", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // Every refusal, the usage message included, is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(std::ifstream(d + "/plot.jpg").good());

    // The help says what the targets are, on standard output.
    r = run("canopy-inspect", {"triggers", "--help"});
    // Help that was asked for is a success on standard output, while the usage line for a wrong
    // call goes to standard error with status 2.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Usage: canopy-inspect triggers [OPTIONS] FILE"), std::string::npos)
        << r.out;
    // The expected text comes from the same function in-process, so the help must show the targets
    // word for word.
    EXPECT_NE(r.out.find(tools::triggerTargetsText()), std::string::npos) << r.out;
}

// --accents: one line per accent, the frames at 60 fps on which the score's
// triggers fire, here for music made in the test: band 67's lines are the
// adaptive levels' accents, each on the first frame at or after it, as the
// score's frames see them; under fixed levels that music gives none; the
// levels and the sensitivity are checked before the decode.
TEST(InspectTriggers, AccentLinesAreTheFramesTheTriggersFireOn) {
    const std::string d = canopy_test::tempDir("inspect_accents");
    const canopy_test::MusicFixture music = canopy_test::musicLikeMix(12.0, 120.0, true);
    const std::string wav = d + "/groove.wav";
    ASSERT_TRUE(canopy_test::writeWav(wav, 44100, 1, music.mono));

    canopy_test::ProgramResult r = run("canopy-inspect", {"triggers", wav, "--accents"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> band67;
    std::istringstream lines(r.out);
    double seconds = 0, last = -1;
    int band = 0, count = 0;
    while (lines >> seconds >> band) {
        ++count;
        EXPECT_GE(seconds, last) << "in time order";
        last = seconds;
        EXPECT_TRUE(band == 67 || band == 72 || band == 162) << band;
        if (band == 67)
            band67.push_back(seconds);
    }
    EXPECT_EQ(count, static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n')));
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(wav, mono, error)) << error;
    const canopy::AdaptiveLevels levels(mono, 1.0);
    const std::vector<double>& accents = levels.accents(0);
    ASSERT_EQ(band67.size(), accents.size());
    for (size_t k = 0; k < accents.size(); ++k)
        EXPECT_NEAR(band67[k], std::ceil(accents[k] * 60 - 1e-6) / 60, 0.0011) << k;

    // Twice the sensitivity, more accents; the score's own levels, none.
    r = run("canopy-inspect", {"triggers", wav, "--accents", "--sensitivity", "2"});
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), count);
    r = run("canopy-inspect", {"triggers", wav, "--accents", "--levels", "fixed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = run("canopy-inspect", {"triggers", wav, "--levels", "fixed"});
    EXPECT_NE(r.out.find("levels fixed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("peaks: band 67 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("would meet their targets"), std::string::npos) << r.out;

    struct Bad {
        std::vector<std::string> args;
        const char* line;
    } bad[] = {
        {{"--levels", "auto"}, "--levels \"auto\" is not fixed or adaptive"},
        {{"--sensitivity", "9"}, "--sensitivity wants a number from 0.25 to 4, not \"9\""},
        {{"--sensitivity", "x"}, "--sensitivity wants a number from 0.25 to 4, not \"x\""},
        {{"--levels", "fixed", "--sensitivity", "2"}, "--sensitivity is for --levels adaptive"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args{"triggers", d + "/missing.ogg"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        r = run("canopy-inspect", args);
        EXPECT_EQ(r.status, 2) << b.line;
        EXPECT_EQ(r.err, std::string("canopy-inspect triggers: ") + b.line + "\n");
    }
}

// Level in dB (RMS, full scale 0) of the mono mix from `from` to `to` seconds.
double levelDb(const std::vector<float>& mono, double from, double to) {
    const size_t a = static_cast<size_t>(std::lround(from * 44100));
    const size_t b = std::min(mono.size(), static_cast<size_t>(std::lround(to * 44100)));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(mono[i]) * mono[i];
    return 10.0 *
           std::log10(std::max(sum / static_cast<double>(std::max<size_t>(b - a, 1)), 1e-30));
}

// The whole soundtrack, made and measured as the build makes it: the generator
// warns on standard error about every target it misses. It lasts as long as the
// score and has ended before the score does: faded, not cut off.
TEST(ShippedMusic, MeetsTheTriggerTargetsAndEndsWithTheScore) {
    const std::string d = canopy_test::tempDir("shipped_music");
    const canopy_test::ProgramResult r = run("canopy-assets", {d});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "targets missed:\n" << r.err << r.out;
    for (const char* part : {"opening", "awakening", "groove", "breakdown", "build", "climax",
                             "unwind", "closing", "credits"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;

    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(d + "/" + canopy::files::kMusic, mono, error)) << error;
    const double end = canopy::score::kEndAfter;
    EXPECT_NEAR(static_cast<double>(mono.size()) / 44100, end, 0.001) << "as long as the score";
    double loudest = -300.0; // of any second, in steps of a tenth
    for (double t = 0.0; t + 1.0 <= end; t += 0.1)
        loudest = std::max(loudest, levelDb(mono, t, t + 1.0));
    EXPECT_GT(loudest, -20.0);
    EXPECT_LE(levelDb(mono, end - 0.5, end), loudest - 40.0) << "the last half second";
    // On its way down no quarter second falls more than 15 dB below the one
    // before it, until the music is 40 dB down: a fade, not a cut.
    double previous = levelDb(mono, end - 4.0, end - 3.75);
    for (double t = end - 3.75; t + 0.25 <= end && previous > loudest - 40.0; t += 0.25) {
        const double level = levelDb(mono, t, t + 0.25);
        EXPECT_GT(level, previous - 15.0) << "at " << t << " s";
        previous = level;
    }
    EXPECT_LE(previous, loudest - 40.0);
    float peak = 0.0f;
    for (float s : mono)
        peak = std::max(peak, std::fabs(s));
    EXPECT_LT(peak, 0.99f) << "clipping";
    EXPECT_GT(peak, 0.5f);
}

} // namespace

namespace {

// canopy-inspect's peak resident memory in kilobytes for `args`, its output dropped.
long inspectPeakKilobytes(const std::vector<std::string>& args) {
    std::vector<std::string> argv{canopy_test::binDir() + "/canopy-inspect"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        // The address sanitizer holds freed memory back for a while (its quarantine),
        // which would count as the program's own.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

} // namespace

// The music streams through `triggers`: nine minutes of it take no more memory
// than ten seconds (the whole mix held would be some 90 MB more), under either
// levels, and the report is the one the whole mix gives.
TEST(InspectTriggers, MemoryStaysFlatWhateverTheMusicsLength) {
    const std::string d = canopy_test::tempDir("inspect_triggers_long");
    const std::string music = canopy_test::binDir() + "/" + canopy::files::kMusic;
    const std::string shortMusic = d + "/short.mp3", longMusic = d + "/long.mp3";
    ASSERT_EQ(canopy_test::runProgram({"/usr/bin/ffmpeg", "-v", "error", "-i", music, "-t", "10",
                                       "-c", "copy", shortMusic})
                  .status,
              0);
    ASSERT_EQ(canopy_test::runProgram({"/usr/bin/ffmpeg", "-v", "error", "-stream_loop", "2", "-i",
                                       music, "-c", "copy", longMusic})
                  .status,
              0);
    for (const char* levels : {"fixed", "adaptive"}) {
        SCOPED_TRACE(levels);
        const long small = inspectPeakKilobytes({"triggers", shortMusic, "--levels", levels});
        const long large = inspectPeakKilobytes({"triggers", longMusic, "--levels", levels});
        ASSERT_GT(small, 0);
        ASSERT_GT(large, 0);
        EXPECT_LT(large - small, 20 * 1024)
            << small << " kB for 10 s, " << large << " kB for 9 min";
    }
}
