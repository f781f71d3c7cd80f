// The flash counter on made-up frame sequences with a known number of
// transitions: full-screen and partial changes, the darker-state limit, slow
// fades and grain, saturated red, windows on the frames' own times (variable
// rate, gaps, repeated times), the worst window starting in each second, held
// flashing picture by picture, and the verdict after the broadcasters' rule
// (3.5 flashes a second fail, 3 are the limit, flashing held 4 s of any 5 fails,
// two flashes every two seconds are not held, the longest stretch is named);
// then canopy-inspect flashes on made-up films: a red flash at 4 Hz fails, grey
// at 2 Hz for six seconds is held and fails, a slow fade passes, a
// variable-rate film counts in seconds of its own.
#include "common/flash_analysis.h"
#include "media/output_target.h"
#include "media/recording_writer.h"
#include "support/film_maker.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

using canopy::tools::FlashCounter;
using canopy::tools::FlashVerdict;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
// The grey of a saturated red's relative luminance (0.2126): no luminance flash.
constexpr Rgb kRedGrey{127, 127, 127};

// A frame whose left `share` of the width is `a` and the rest `b`.
std::vector<std::uint8_t> frame(Rgb a, Rgb b = kBlack, double share = 1.0) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    const int split = static_cast<int>(share * kWidth + 0.5);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = x < split ? a : b;
            std::uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return rgb;
}

std::vector<std::uint8_t> grey(std::uint8_t level, std::uint8_t rest = 0, double share = 1.0) {
    return frame(Rgb{level, level, level}, Rgb{rest, rest, rest}, share);
}

// `frames` frames, frame i at time(i) (by default i / fps).
FlashCounter count(int frames, double fps, const std::function<std::vector<std::uint8_t>(int)>& at,
                   const std::function<double(int)>& time = {}) {
    FlashCounter counter;
    for (int i = 0; i < frames; ++i)
        counter.addFrame(at(i).data(), kWidth, kHeight, 3, time ? time(i) : i / fps);
    return counter;
}

std::string lines(const FlashCounter& counter) {
    std::ostringstream out;
    for (const FlashCounter::Second& s : counter.seconds())
        out << s.second << " " << s.transitions << " " << s.redTransitions << "\n";
    return out.str();
}

} // namespace

TEST(FlashAnalysis, RelativeLuminanceFollowsTheSrgbCurve) {
    EXPECT_DOUBLE_EQ(canopy::tools::relativeLuminance(0, 0, 0), 0.0);
    EXPECT_NEAR(canopy::tools::relativeLuminance(255, 255, 255), 1.0, 1e-12);
    EXPECT_NEAR(canopy::tools::relativeLuminance(128, 128, 128), 0.2159, 1e-4);
    EXPECT_NEAR(canopy::tools::relativeLuminance(0, 255, 0), 0.7152, 1e-12);
    EXPECT_NEAR(canopy::tools::relativeLuminance(127, 127, 127), 0.2122, 1e-4);
}

TEST(FlashAnalysis, CountsKnownFlashesPerSecond) {
    struct Case {
        const char* name;
        int period; // frames of one cycle at 30 fps
        double share;
        Rgb light, dark;
        int transitions, red; // in the worst one-second window
    } cases[] = {
        {"full screen, 5 cycles a second", 6, 1.0, kWhite, kBlack, 10, 0},
        {"full screen, 2 cycles a second", 15, 1.0, kWhite, kBlack, 4, 0},
        {"a third of the screen still counts", 6, 0.34, kWhite, kBlack, 10, 0},
        {"a fifth of the screen is too small", 6, 0.2, kWhite, kBlack, 0, 0},
        {"a change under 10% is no flash", 6, 1.0, {40, 40, 40}, kBlack, 0, 0},
        {"both states bright: not a flash", 6, 1.0, kWhite, {240, 240, 240}, 0, 0},
        {"red on black: a flash of both kinds", 6, 0.34, kRed, kBlack, 10, 10},
        {"red on its grey: a red flash alone", 6, 1.0, kRed, kRedGrey, 0, 10},
        {"red on white: both", 10, 1.0, kRed, kWhite, 6, 6},
        {"dark red on black: too faint for a red flash", 6, 1.0, {40, 0, 0}, kBlack, 0, 0},
        {"red on orange-red: too little chromatic change", 6, 1.0, kRed, {255, 60, 0}, 0, 0},
        {"blue on black: no red flash", 6, 1.0, {0, 0, 255}, kBlack, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashCounter counter = count(90, 30, [&](int i) {
            bool light = (i % c.period) < c.period / 2;
            return frame(light ? c.light : c.dark, c.dark, c.share);
        });
        EXPECT_EQ(counter.worst().transitions, c.transitions);
        EXPECT_EQ(counter.worstRed().transitions, c.red);
    }
}

TEST(FlashAnalysis, SingleFlashInItsSecondAndNoneElsewhere) {
    // Dark, then one white half second at 2.0-2.5 s, then dark again (30 fps).
    FlashCounter counter = count(150, 30, [](int i) { return grey(i >= 60 && i < 75 ? 255 : 0); });
    ASSERT_EQ(counter.transitions().size(), 2u);
    EXPECT_NEAR(counter.transitions()[0].time, 2.0, 1e-9);
    EXPECT_EQ(counter.transitions()[0].direction, 1);
    EXPECT_EQ(counter.transitions()[1].direction, -1);
    EXPECT_EQ(counter.transitionsInWindow(0), 0);
    EXPECT_EQ(counter.transitionsInWindow(2.0), 2);
    EXPECT_EQ(counter.transitionsInWindow(2.4), 1);
    EXPECT_EQ(counter.worst().transitions, 2);
    EXPECT_NEAR(counter.worst().at, 2.0, 1e-9);
    // The window from 1.97 s (the last frame of second 1) holds it too.
    EXPECT_EQ(lines(counter), "0 0 0\n1 2 0\n2 2 0\n3 0 0\n4 0 0\n");
}

TEST(FlashAnalysis, EachSecondGetsTheWorstWindowThatStartsInIt) {
    // Four flashes at 0.6-1.4 s: the fixed seconds [0, 1) and [1, 2) hold four
    // transitions each, the window from 0.6 s all eight.
    const double changes[] = {0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3};
    FlashCounter counter = count(
        100, 30,
        [&](int i) {
            int passed = 0;
            for (double c : changes)
                passed += i / 30.0 >= c - 1e-9;
            return grey(passed % 2 ? 255 : 0);
        },
        [](int i) { return i / 30.0; });
    EXPECT_EQ(counter.worst().transitions, 8);
    EXPECT_NEAR(counter.worst().at, 0.6, 1e-9);
    EXPECT_EQ(lines(counter), "0 8 0\n1 4 0\n2 0 0\n3 0 0\n");
}

TEST(FlashAnalysis, WindowsAreSecondsOfTheFramesOwnTimes) {
    // A change every 0.5 s, shown at a rate that varies from 10 to 100 frames a
    // second, with a gap of 0.4 s and frames that repeat their time.
    std::vector<double> times;
    for (int k = 0; k < 12; ++k) { // half-second pieces
        const double step = (k % 3 == 0) ? 0.01 : (k % 3 == 1 ? 0.05 : 0.1);
        for (double t = 0; t < 0.5 - 1e-9; t += step) {
            if (k == 7 && t > 0.05 && t < 0.45)
                continue; // the gap
            times.push_back(k * 0.5 + t);
            if (k == 4 && t < 0.2)
                times.push_back(k * 0.5 + t); // shown twice at the same time
        }
    }
    FlashCounter counter = count(
        static_cast<int>(times.size()), 0,
        [&](int i) {
            return grey(static_cast<int>(times[static_cast<size_t>(i)] / 0.5 + 1e-9) % 2 ? 255 : 0);
        },
        [&](int i) { return times[static_cast<size_t>(i)]; });
    // Transitions at 0.5, 1.0, ... 5.5 s: two in any second.
    EXPECT_EQ(counter.transitions().size(), 11u);
    EXPECT_EQ(lines(counter), "0 2 0\n1 2 0\n2 2 0\n3 2 0\n4 2 0\n5 2 0\n");
    EXPECT_EQ(counter.worst().transitions, 2);
    EXPECT_NEAR(counter.worst().at, 0.5, 1e-9);
}

TEST(FlashAnalysis, SlowFadeAndGrainAreNotFlashes) {
    // A five-second fade from black to white: one rising transition, no pair.
    FlashCounter fade =
        count(150, 30, [](int i) { return grey(static_cast<std::uint8_t>(i * 255 / 149)); });
    EXPECT_EQ(fade.worst().transitions, 1);
    EXPECT_TRUE(fade.heldFlashing().empty());

    // Fine random grain of a steady mean changes every pixel every frame but not
    // the blocks' luminance; coloured grain near black does not make red flashes.
    for (int base : {60, 0}) {
        SCOPED_TRACE(base);
        std::mt19937 noise(7);
        FlashCounter grain = count(90, 30, [&](int) {
            std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
            for (std::uint8_t& v : rgb)
                v = static_cast<std::uint8_t>(base + noise() % (base ? 40 : 3));
            return rgb;
        });
        EXPECT_EQ(grain.worst().transitions, 0);
        EXPECT_EQ(grain.worstRed().transitions, 0);
    }
}

namespace {

// A film at 60 fps, `seconds` long, that turns between `dark` and `light` at each
// of `turns` (seconds, on frames), starting dark.
FlashCounter turning(const std::vector<double>& turns, double seconds, Rgb light = kWhite,
                     Rgb dark = kBlack) {
    return count(static_cast<int>(seconds * 60), 60, [&](int i) {
        int passed = 0;
        for (double t : turns)
            passed += i >= static_cast<int>(std::lround(t * 60));
        return frame(passed % 2 ? light : dark, dark);
    });
}

// Turns every `step` seconds from `from` through `to`.
std::vector<double> every(double step, double from, double to) {
    std::vector<double> turns;
    for (int k = 0; from + k * step <= to + 1e-9; ++k)
        turns.push_back(from + k * step);
    return turns;
}

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// The broadcasters' rule on made-up films, every limit on both sides.
TEST(FlashAnalysis, VerdictFollowsTheBroadcastersRule) {
    std::vector<double> bursts; // 4 turns in 0.3 s, every 2 s
    for (double at = 1; at < 13; at += 2)
        for (int k = 0; k < 4; ++k)
            bursts.push_back(at + k * 0.1);
    struct Case {
        const char* name;
        std::vector<double> turns;
        double seconds;
        Rgb light, dark;
        FlashVerdict::Kind kind;
        const char* reason;
        std::vector<std::pair<double, double>> held;
    } cases[] = {
        {"7 turns in a second: 3.5 flashes fail",
         every(0.125, 1, 1.75),
         4,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Fail,
         "7 transitions (3.5 flashes) in one second from 1.00 s; more than 6 fail",
         {}},
        {"7 red turns in a second fail",
         every(0.125, 1, 1.75),
         4,
         kRed,
         kRedGrey,
         FlashVerdict::Kind::Fail,
         "7 red transitions (3.5 flashes) in one second from 1.00 s; more than 6 fail",
         {}},
        {"6 turns in a second: the limit, a warning",
         every(0.15, 1, 1.75),
         4,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Warning,
         "6 transitions (3 flashes) in one second from 1.00 s, at the limit",
         {}},
        {"2 flashes a second held for 12 s fail",
         every(0.25, 0.25, 12),
         14,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Fail,
         "flashing held from 1.00 to 12.25 s (11.25 s); 4 s of any 5 fail",
         {{1.0, 12.25}}},
        {"red: 2 flashes a second held for 6 s fail",
         every(0.25, 0.25, 6),
         8,
         kRed,
         kRedGrey,
         FlashVerdict::Kind::Fail,
         "flashing held from 1.00 to 6.25 s (5.25 s); 4 s of any 5 fail",
         {{1.0, 6.25}}},
        {"flashing pictures for 4 s: held",
         every(0.25, 0.25, 4.75),
         8,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Fail,
         "flashing held from 1.00 to 5.00 s (4.00 s); 4 s of any 5 fail",
         {{1.0, 5.0}}},
        {"flashing pictures for 3.75 s: not held",
         every(0.25, 0.25, 4.5),
         8,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Pass,
         "",
         {}},
        {"2 flashes every 2 s, in bursts: not held",
         bursts,
         14,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Pass,
         "",
         {}},
        {"2 flashes every 2 s, spread: not held",
         every(0.5, 0.5, 12),
         14,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Pass,
         "",
         {}},
        {"of two held stretches the longest is named",
         joined(every(0.25, 0.25, 6), every(0.25, 12.25, 20)),
         22,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Fail,
         "flashing held from 13.00 to 20.25 s (7.25 s); 4 s of any 5 fail",
         {{1.0, 6.25}, {13.0, 20.25}}},
        {"1 flash a second passes",
         every(0.5, 0.5, 8),
         10,
         kWhite,
         kBlack,
         FlashVerdict::Kind::Pass,
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlashCounter counter = turning(c.turns, c.seconds, c.light, c.dark);
        const FlashVerdict v = canopy::tools::judgeFlashes(counter);
        EXPECT_EQ(canopy::tools::verdictName(v.kind), canopy::tools::verdictName(c.kind));
        EXPECT_EQ(v.reason, c.reason);
        ASSERT_EQ(v.held.size(), c.held.size());
        for (size_t i = 0; i < v.held.size(); ++i) {
            EXPECT_NEAR(v.held[i].first, c.held[i].first, 1e-6) << i;
            EXPECT_NEAR(v.held[i].second, c.held[i].second, 1e-6) << i;
        }
    }
}

// Through the real command, films made with the recording's writer at 30 fps.
namespace {

canopy_test::ProgramResult inspectFlashes(const std::string& path) {
    return canopy_test::runProgram({canopy_test::binDir() + "/canopy-inspect", "flashes", path});
}

// `frames` frames of 160 x 120 at 30 fps, RGBA frame n from `at(n)`.
std::string writeFilm(const std::string& path, int frames,
                      const std::function<Rgb(int, int)>& at /* (n, x) */) {
    canopy::OutputTarget target;
    std::string error;
    if (!canopy::parseOutputTarget(path, target, error))
        return error;
    canopy::VideoSettings settings;
    settings.sourceWidth = settings.width = 160;
    settings.sourceHeight = settings.height = 120;
    settings.fps = 30;
    canopy::RecordingWriter writer;
    if (!writer.open(target, settings, error))
        return error;
    for (int n = 0; n < frames; ++n) {
        std::vector<std::uint8_t> buffer = writer.frameBuffer();
        for (size_t p = 0; p < buffer.size() / 4; ++p) {
            const Rgb c = at(n, static_cast<int>(p % 160));
            buffer[4 * p] = c.r;
            buffer[4 * p + 1] = c.g;
            buffer[4 * p + 2] = c.b;
            buffer[4 * p + 3] = 255;
        }
        if (!writer.addFrame(std::move(buffer)))
            return writer.failure();
    }
    return writer.finish(error) ? "" : error;
}

std::string lastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    const size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

} // namespace

TEST(InspectFlashes, CountsTheFlashesOfAMadeUpFilm) {
    // One second dark, then four full-screen white flashes in the next second (3
    // frames white, 4 dark), then a second dark. The window from the last frame of
    // second 0 holds them all too.
    const std::string dir = canopy_test::tempDir("inspect_flashes");
    const std::string path = dir + "/film.mp4";
    ASSERT_EQ(writeFilm(path, 90,
                        [](int n, int) {
                            return n >= 30 && n < 58 && (n - 30) % 7 < 3 ? kWhite : kBlack;
                        }),
              "");
    canopy_test::ProgramResult r = inspectFlashes(path);
    EXPECT_EQ(r.status, 1) << r.err; // more than 6 transitions in a second fail
    EXPECT_EQ(r.out, "0 8 0\n1 8 0\n2 0 0\nmax 8 at 1.00\nred 0 at 0.00\n"
                     "verdict fail: 8 transitions (4 flashes) in one second from 1.00 s; more "
                     "than 6 fail\n");
    EXPECT_EQ(r.err, "");

    r = inspectFlashes(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir + ": is a directory, not a regular file\n");
}

TEST(InspectFlashes, TheGuidelinesVerdictOnMadeUpFilms) {
    const std::string dir = canopy_test::tempDir("inspect_flashes_verdict");
    struct Case {
        const char* name;
        int frames;
        std::function<Rgb(int, int)> at;
        int status;
        const char* verdict;
        const char* has; // another line the output holds
    } cases[] = {
        {"red_4hz.mkv", 90, // red and black over a third of the screen, 4 Hz
         [](int n, int x) { return x < 54 && n % 8 < 4 ? kRed : kBlack; }, 1,
         "verdict fail: 8 transitions (4 flashes) in one second from 0.13 s; more than 6 fail",
         "\nred 8 at 0.13\n"},
        {"grey_2hz.mkv", 240, // grey over a third, 2 Hz for six seconds
         [](int n, int x) {
             return x < 54 && n < 180 && n % 15 >= 8 ? Rgb{200, 200, 200} : kBlack;
         },
         1, "verdict fail: flashing held from 1.00 to 6.27 s (5.27 s); 4 s of any 5 fail",
         "\nheld 1.00 to 6.27\n"},
        {"white_3.5_flashes.mp4", 90, // 7 turns 4 frames apart from 1 s, then white
         [](int n, int) { return n >= 30 && std::min(n - 30, 24) / 4 % 2 == 0 ? kWhite : kBlack; },
         1, "verdict fail: 7 transitions (3.5 flashes) in one second from 1.00 s; more than 6 fail",
         "\nmax 7 at 1.00\n"},
        {"two_flashes_every_2s.mkv", 360, // 4 turns in 0.3 s every 2 s, for 12 s
         [](int n, int) { return n % 60 < 12 && n % 60 / 3 % 2 == 0 ? kWhite : kBlack; }, 0,
         "verdict pass", "\nmax 4 at 2.00\n"},
        {"slow_fade.mp4", 150, // black to white over five seconds
         [](int n, int) {
             const auto v = static_cast<std::uint8_t>(n * 255 / 149);
             return Rgb{v, v, v};
         },
         0, "verdict pass", "\nmax 1 at 1.80\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_EQ(writeFilm(path, c.frames, c.at), "");
        canopy_test::ProgramResult r = inspectFlashes(path);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(lastLine(r.out), c.verdict) << r.out;
        EXPECT_NE(r.out.find(c.has), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(InspectFlashes, AVariableRateFilmIsCountedInSecondsOfItsOwnTimes) {
    // 30.5 s of pictures 10 to 90 ms apart (no rate declared), black and white in
    // turn every 0.5 s: two transitions (one flash) in any second, 31 seconds.
    const std::string path = canopy_test::tempDir("inspect_flashes_vfr") + "/vfr.mkv";
    canopy_test::FilmMaker maker;
    ASSERT_TRUE(maker.open(path, "matroska"));
    const int video = maker.addVideo("libx264", 64, 48, AV_PIX_FMT_YUV420P, AVRational{1, 1000});
    ASSERT_TRUE(video >= 0 && maker.begin()) << maker.error();
    int step = 0;
    for (std::int64_t t = 0; t < 30500; ++step) {
        const std::uint8_t level = (t / 500) % 2 ? 255 : 0;
        ASSERT_TRUE(maker.picture(video, std::vector<std::uint8_t>(64 * 48 * 3, level), 64, 48, t,
                                  AV_PIX_FMT_YUV420P))
            << maker.error();
        const std::int64_t next = t + 10 + (step % 9) * 10;
        t = next / 500 != t / 500 ? next / 500 * 500 : next; // each change on time
    }
    ASSERT_TRUE(maker.finish()) << maker.error();

    canopy_test::ProgramResult r = inspectFlashes(path);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int s = 0; s < 30; ++s)
        expected += std::to_string(s) + " 2 0\n";
    expected += "30 1 0\nmax 2 at 0.50\nred 0 at 0.00\nverdict pass\n";
    EXPECT_EQ(r.out, expected);

    r = canopy_test::runProgram({canopy_test::binDir() + "/canopy-inspect", "video", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" h264 none 0 0.000000 vfr "), std::string::npos) << r.out;
}
