// The option table and its parser, in the process: every option's good values
// and the field each fills, every bad value's one line (the same with --record
// as without), the one reading of numbers, --help from the table, and the
// README's option tables and the shell completion against the table.
#include "driver/app/options.h"
#include "driver/live/key_list.h"
#include "support/files.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

using canopy::CommandLine;
using canopy::Options;
using canopy_test::binDir;

namespace {

// Builds an argv as main would get it and hands it to parseCommandLine. The list is taken by value
// so the program's name can go in front as argv[0]. No null pointer closes argv, so the count is
// the only mark of its end.
CommandLine parse(std::vector<std::string> args) {
    // Done before any pointer is gathered: inserting moves the strings, and a short string keeps
    // its characters inside itself, so a c_str() taken earlier would be left dangling.
    args.insert(args.begin(), "canopy");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return canopy::parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Shows a command line in a failure's trace. An empty argument appears as "" so that --size with
// an empty value can be told from --size with no value at all.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + (a.empty() ? "\"\"" : a);
    return text;
}

// The fields one by one, so a failure names the one that differs.
void expectSame(const Options& got, const Options& want) {
    // EXPECT and not ASSERT throughout, so one run reports each differing field and not just the
    // first.
    EXPECT_EQ(got.windowed, want.windowed);
    // Presence first, then the contents only where both sides have them: reading an empty optional
    // is undefined, and a size on one side alone has already failed here. The loop and the part
    // below are compared the same way.
    EXPECT_EQ(got.size.has_value(), want.size.has_value());
    if (got.size && want.size) {
        EXPECT_EQ(got.size->width, want.size->width);
        EXPECT_EQ(got.size->height, want.size->height);
    }
    EXPECT_EQ(got.monitor, want.monitor);
    EXPECT_EQ(got.pixelated, want.pixelated);
    EXPECT_EQ(got.safe, want.safe);
    EXPECT_EQ(got.overlay, want.overlay);
    EXPECT_EQ(got.avOffset, want.avOffset);
    // Times are compared exactly, with no tolerance: the text 93.45 has to be read as the very
    // value that the literal 93.45 gives in the table of cases.
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.until, want.until);
    EXPECT_EQ(got.loop.has_value(), want.loop.has_value());
    if (got.loop && want.loop) {
        EXPECT_EQ(got.loop->from, want.loop->from);
        EXPECT_EQ(got.loop->to, want.loop->to);
    }
    EXPECT_EQ(got.seed, want.seed);
    EXPECT_EQ(got.shots, want.shots);
    EXPECT_EQ(got.watch, want.watch);
    EXPECT_EQ(got.dir, want.dir);
    EXPECT_EQ(got.music, want.music);
    EXPECT_EQ(got.levels, want.levels);
    EXPECT_EQ(got.sensitivity, want.sensitivity);
    // Worked out from the options by a function and not held in a field, so it is asked of both
    // sides.
    EXPECT_EQ(canopy::adaptiveLevels(got), canopy::adaptiveLevels(want));
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.fps, want.fps);
    EXPECT_EQ(got.crf, want.crf);
    EXPECT_EQ(got.preset, want.preset);
    EXPECT_EQ(got.overwrite, want.overwrite);
    EXPECT_EQ(got.quiet, want.quiet);
    EXPECT_EQ(got.part.has_value(), want.part.has_value());
    if (got.part && want.part) {
        EXPECT_EQ(got.part->index, want.part->index);
        EXPECT_EQ(got.part->count, want.part->count);
    }
}

// Reads a file of the source tree by its path from the root. getenv gives null when the variable
// is unset, which a std::string cannot be built from, so the current folder is used then.
std::string sourceFile(const std::string& name) {
    const char* root = std::getenv("CANOPY_SOURCE_DIR");
    return canopy_test::readFile(std::string(root ? root : ".") + "/" + name);
}

// The option names (--name) in `text`.
std::set<std::string> optionNames(const std::string& text) {
    std::set<std::string> names;
    // A letter must follow the two dashes, so a table's ruled line of dashes yields no name;
    // hyphens are taken after that, so --av-offset comes out whole. A name ends at the first other
    // character: --start=12 gives --start. The iterator refers to this object, which therefore has
    // to outlive the loop.
    static const std::regex name("--[a-z][a-z0-9-]*");
    for (std::sregex_iterator i(text.begin(), text.end(), name), end; i != end; ++i)
        names.insert(i->str());
    // As a set, the names lose their order and repeats, so the callers compare which options are
    // listed and not how often or where.
    return names;
}

} // namespace

// Each option's good values land in its field, and nothing else changes.
TEST(Options, EveryGoodValueFillsItsField) {
    // Paths that surely exist while the tests run, since path options are refused when nothing is
    // there. The program itself serves as the --music file: the parser wants an existing file and
    // does not ask whether it is an MP3.
    const std::string folder = binDir();
    const std::string file = binDir() + "/canopy";
    // A row gives the arguments and only what they change from a default Options. The functions
    // capture folder and file by reference, so those two are declared before the table and outlive
    // it.
    struct Case {
        std::vector<std::string> args;
        std::function<void(Options&)> want; // the defaults changed as these options say
    } cases[] = {
        {{}, [](Options&) {}},
        {{"--windowed"}, [](Options& o) { o.windowed = true; }},
        {{"--size", "1000x750"},
         [](Options& o) {
             o.size = canopy::Size{1000, 750};
         }},
        {{"--size", "800X600"},
         [](Options& o) {
             // A capital X separates the two numbers as well as a small one.
             o.size = canopy::Size{800, 600};
         }},
        {{"--size", "160x120"},
         [](Options& o) {
             // The smallest size taken, both limits included; 159x120 is among the mistakes below.
             o.size = canopy::Size{160, 120};
         }},
        {{"--size", "7680x4320"},
         [](Options& o) {
             // The largest size taken; one pixel wider, 7681x4320, is refused below.
             o.size = canopy::Size{7680, 4320};
         }},
        {{"--size", "0800x0600"},
         [](Options& o) {
             // Leading zeros are dropped and the digits read as decimal, so 0800 is 800.
             o.size = canopy::Size{800, 600};
         }},
        {{"--size", ""}, [](Options&) {}}, // as if not given
        {{"--monitor", "0"}, [](Options& o) { o.monitor = 0; }},
        {{"--monitor", "1000"}, [](Options& o) { o.monitor = 1000; }},
        {{"--pixelated"}, [](Options& o) { o.pixelated = true; }},
        {{"--safe"}, [](Options& o) { o.safe = true; }},
        {{"--overlay"}, [](Options& o) { o.overlay = true; }},
        {{"--vsync"}, [](Options& o) { o.vsync = true; }},
        {{"--av-offset", "-1000"}, [](Options& o) { o.avOffset = -1000; }},
        {{"--av-offset", "1000"}, [](Options& o) { o.avOffset = 1000; }},
        {{"--start", "93.45"}, [](Options& o) { o.start = 93.45; }},
        {{"--start", "178"}, [](Options& o) { o.start = 178; }},
        {{"--start", ".5"}, [](Options& o) { o.start = 0.5; }},
        {{"--start", "1e1"}, [](Options& o) { o.start = 10; }},
        {{"--start=12"}, [](Options& o) { o.start = 12; }},
        {{"--until", "10.25"}, [](Options& o) { o.until = 10.25; }},
        {{"--start", "10", "--until", "10.25"},
         [](Options& o) {
             o.start = 10;
             // The end has to lie after the start, here by a quarter of a second.
             o.until = 10.25;
         }},
        {{"--loop", "40:60"},
         [](Options& o) {
             o.loop = canopy::Span{40, 60};
         }},
        {{"--loop", "0:178"},
         [](Options& o) {
             // Both ends of the score may be used: 0 and 178 are inside the range.
             o.loop = canopy::Span{0, 178};
         }},
        {{"--loop", "1.5:2.5"},
         [](Options& o) {
             o.loop = canopy::Span{1.5, 2.5};
         }},
        {{"--loop", "1e1:20"},
         [](Options& o) {
             // Each side of the colon is read as a number in its own right, so an exponent works
             // here too: 1e1 is 10.
             o.loop = canopy::Span{10, 20};
         }},
        {{"--seed", "0"}, [](Options& o) { o.seed = 0u; }},
        {{"--seed", "4294967295"}, [](Options& o) { o.seed = 4294967295u; }},
        {{"--seed", "007"}, [](Options& o) { o.seed = 7u; }},
        {{"--shots", folder}, [&](Options& o) { o.shots = folder; }},
        {{"--watch"}, [](Options& o) { o.watch = true; }},
        {{"--dir", folder}, [&](Options& o) { o.dir = folder; }},
        {{"--music", file}, [&](Options& o) { o.music = file; }},
        // Adaptive levels by default with --music; asked for or refused by name.
        {{"--music", file, "--sensitivity", "0.25"},
         [&](Options& o) {
             // No --levels here, and levels keeps its default, yet a sensitivity is accepted
             // because --music alone brings adaptive levels. 0.25 is the lowest sensitivity taken.
             o.music = file;
             o.sensitivity = 0.25;
         }},
        {{"--music", file, "--levels", "fixed"},
         [&](Options& o) {
             o.music = file;
             o.levels = "fixed";
         }},
        {{"--levels", "adaptive", "--sensitivity", "4"},
         [](Options& o) {
             // The other way to earn a sensitivity: adaptive asked for by name, with no --music. 4
             // is the highest taken.
             o.levels = "adaptive";
             o.sensitivity = 4.0;
         }},
        {{"--record", "out.mp4", "--music", file, "--sensitivity", "2.5"},
         [&](Options& o) {
             o.record = "out.mp4";
             o.music = file;
             o.sensitivity = 2.5;
         }},
        {{"--record", "out.mp4"}, [](Options& o) { o.record = "out.mp4"; }},
        {{"--record", "out.mp4", "--part", "2/3"},
         [](Options& o) {
             // The text is K/N: K goes to index, counted from 1, and N to count.
             o.record = "out.mp4";
             o.part = canopy::Part{2, 3};
         }},
        {{"--record", "out.mp4", "--part", "1000/1000"},
         [](Options& o) {
             // Both limits at once: the last part, where K equals N, and the largest N, 1000.
             o.record = "out.mp4";
             o.part = canopy::Part{1000, 1000};
         }},
        {{"--record", "out.mp4", "--fps", "1", "--crf", "0", "--preset", "medium", "--overwrite",
          "--quiet"},
         [](Options& o) {
             o.record = "out.mp4";
             // The lowest frame rate and the lowest crf; 0 frames a second and a crf of -1 are
             // refused below.
             o.fps = 1;
             o.crf = 0;
             o.preset = "medium";
             o.overwrite = true;
             o.quiet = true;
         }},
        {{"--record", "f%03d.png", "--fps", "240", "--crf", "51", "--preset", "placebo"},
         [](Options& o) {
             // The numbered name is stored as typed; the parser does not fill in the %03d. The
             // rate and crf beside it are the highest taken.
             o.record = "f%03d.png";
             o.fps = 240;
             o.crf = 51;
             o.preset = "placebo";
         }},
        // What a recording shares with watching; the window's options are taken
        // and have nothing to do there.
        {{"--record", "out.mkv", "--start", "160", "--until", "178", "--seed", "3", "--safe",
          "--size", "1920x1080", "--windowed", "--dir", folder},
         [&](Options& o) {
             o.record = "out.mkv";
             o.start = 160;
             o.until = 178;
             o.seed = 3u;
             o.safe = true;
             o.size = canopy::Size{1920, 1080};
             o.windowed = true;
             o.dir = folder;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        CommandLine line = parse(c.args);
        // ASSERT, because a refused line has no options worth comparing. It leaves the whole test,
        // so the rows after a refused one are not run; the trace says which row it was.
        ASSERT_EQ(line.ask, CommandLine::Ask::Run) << line.text;
        EXPECT_EQ(line.status, 0);
        // A fresh default for each row, changed only by that row's function. An option that also
        // altered another field compared in expectSame would therefore fail here.
        Options want;
        c.want(want);
        expectSame(line.options, want);
    }
}

// A bad value or combination: one line in the table's words, status 2. An option
// a recording shares with watching gets the same line with --record as without.
TEST(Options, EveryMistakeHasOneWording) {
    // Endings shared by many rows are kept here, so a change of wording in the option table is
    // followed in one place.
    const std::string seconds = ": wants seconds from 0 to 178";
    const std::string size = ": wants a size such as 1000x750";
    // Size has two complaints. The one above is for text that is not two whole numbers around an
    // x, this one for a well-formed size outside the limits. 99999999999x600 gets this one, so a
    // number too big for an int still counts as a number.
    const std::string sizeRange = ": wants a size from 160x120 to 7680x4320";
    // The names are matched with their case: Medium gets this line although medium is a preset.
    const std::string presets = ": wants one of x264's presets: ultrafast, superfast, veryfast, "
                                "faster, fast, medium, slow, slower, veryslow, placebo";
    const std::string file = binDir() + "/canopy";
    // Some rows fix when a check is made. With --until 20 --start 30 the start comes second, yet
    // the complaint knows it, so the two are compared after the whole line is read. A recording
    // with --start 178 and no --until is told about --until 178, the end it takes when none is
    // given.
    struct Case {
        std::vector<std::string> args;
        // The whole message, with no newline at its end. A value that is empty or holds a space is
        // shown in quotes, as in --start " 5". A value left out altogether has its own form,
        // "needs a value", unlike an empty one.
        std::string line;
        bool shared; // also checked with --record out.mp4 added
    } cases[] = {
        {{"--start", "abc"}, "--start abc" + seconds, true},
        {{"--start", "500"}, "--start 500" + seconds, true},
        {{"--start", "178.01"}, "--start 178.01" + seconds, true},
        {{"--start", "-5"}, "--start -5" + seconds, true},
        {{"--start", "+5"}, "--start +5" + seconds, true},
        {{"--start", "inf"}, "--start inf" + seconds, true},
        {{"--start", " 5"}, "--start \" 5\"" + seconds, true},
        {{"--start", ""}, "--start \"\"" + seconds, true},
        {{"--start"}, "--start needs a value: seconds from 0 to 178", true},
        {{"--until", "500"}, "--until 500" + seconds, true},
        {{"--until", "later"}, "--until later" + seconds, true},
        {{"--until", "20", "--start", "30"}, "--until 20: wants a time after --start (30)", true},
        {{"--until", "30", "--start", "30"}, "--until 30: wants a time after --start (30)", true},
        {{"--until", "0"}, "--until 0: wants a time after --start (0)", true},
        {{"--record", "out.mp4", "--start", "178"},
         "--until 178: wants a time after --start (178)",
         false},
        {{"--seed", "-3"}, "--seed -3: wants a whole number from 0 to 4294967295", true},
        {{"--seed", "4294967296"},
         "--seed 4294967296: wants a whole number from 0 to 4294967295",
         true},
        {{"--seed", "1e3"}, "--seed 1e3: wants a whole number from 0 to 4294967295", true},
        {{"--size", "abc"}, "--size abc" + size, true},
        {{"--size", "800"}, "--size 800" + size, true},
        {{"--size", "800x600x3"}, "--size 800x600x3" + size, true},
        {{"--size", "-800x600"}, "--size -800x600" + size, true},
        {{"--size", "800x+600"}, "--size 800x+600" + size, true},
        {{"--size", "800 x600"}, "--size \"800 x600\"" + size, true},
        {{"--size", "100x50"}, "--size 100x50" + sizeRange, true},
        {{"--size", "159x120"}, "--size 159x120" + sizeRange, true},
        {{"--size", "7681x4320"}, "--size 7681x4320" + sizeRange, true},
        {{"--size", "99999999999x600"}, "--size 99999999999x600" + sizeRange, true},
        {{"--size"}, "--size needs a value: a size such as 1000x750, 160x120 to 7680x4320", true},
        {{"--dir", "/nonexistent/folder"},
         "--dir /nonexistent/folder: wants an existing folder",
         true},
        {{"--dir", file}, "--dir " + file + ": wants an existing folder", true},
        {{"--music", binDir()}, "--music " + binDir() + ": wants an existing file", true},
        {{"--levels", "auto"}, "--levels auto: wants fixed or adaptive", true},
        {{"--levels", "Fixed"}, "--levels Fixed: wants fixed or adaptive", true},
        {{"--levels", "adaptive", "--sensitivity", "5"},
         "--sensitivity 5: wants a number from 0.25 to 4",
         true},
        {{"--levels", "adaptive", "--sensitivity", "0.2"},
         "--sensitivity 0.2: wants a number from 0.25 to 4",
         true},
        {{"--sensitivity", "2"},
         "--sensitivity 2: wants adaptive levels (--levels adaptive, or --music)",
         true},
        {{"--music", file, "--levels", "fixed", "--sensitivity", "2"},
         "--sensitivity 2: wants adaptive levels (--levels adaptive, or --music)",
         true},
        {{"--av-offset", "1001"},
         "--av-offset 1001: wants whole milliseconds from -1000 to 1000",
         false},
        {{"--av-offset", "2.5"},
         "--av-offset 2.5: wants whole milliseconds from -1000 to 1000",
         false},
        {{"--av-offset"},
         "--av-offset needs a value: whole milliseconds from -1000 to 1000",
         false},
        {{"--monitor", "-1"}, "--monitor -1: wants a monitor number, 0 or more", false},
        {{"--monitor", "1.0"}, "--monitor 1.0: wants a monitor number, 0 or more", false},
        {{"--shots", file}, "--shots " + file + ": wants an existing folder", false},
        {{"--loop", "170:179"}, "--loop 170:179: wants A:B seconds with 0 <= A < B <= 178", false},
        {{"--loop", "5:3"}, "--loop 5:3: wants A:B seconds with 0 <= A < B <= 178", false},
        {{"--loop", "1:2:3"}, "--loop 1:2:3: wants A:B seconds with 0 <= A < B <= 178", false},
        {{"--loop", "nan:4"}, "--loop nan:4: wants A:B seconds with 0 <= A < B <= 178", false},
        {{"--loop", "1:5", "--start", "2"}, "--start and --loop do not go together", false},
        {{"--until", "20", "--loop", "1:5"}, "--until and --loop do not go together", false},
        {{"--monitor", "0", "--record", "out.mp4"},
         "--monitor is for watching; a recording has no screen",
         false},
        {{"--loop", "1:5", "--record", "out.mp4"},
         "--loop is for watching; a recording runs once",
         false},
        {{"--watch", "--record", "out.mp4"},
         "--watch is for watching; a recording reads its files once",
         false},
        {{"--fps", "30"}, "--fps is for recordings: it needs --record FILE", false},
        {{"--quiet"}, "--quiet is for recordings: it needs --record FILE", false},
        {{"--record", "out.mp4", "--fps", "0"},
         "--fps 0: wants whole frames a second from 1 to 240",
         false},
        {{"--record", "out.mp4", "--fps", "241"},
         "--fps 241: wants whole frames a second from 1 to 240",
         false},
        {{"--record", "out.mp4", "--fps", "1.5"},
         "--fps 1.5: wants whole frames a second from 1 to 240",
         false},
        {{"--record", "out.mp4", "--fps", "99999999999"},
         "--fps 99999999999: wants whole frames a second from 1 to 240",
         false},
        {{"--record", "out.mp4", "--crf", "52"},
         "--crf 52: wants a whole number from 0 to 51",
         false},
        {{"--record", "out.mp4", "--crf", "-1"},
         "--crf -1: wants a whole number from 0 to 51",
         false},
        {{"--record", "out.mp4", "--preset", "fastest"}, "--preset fastest" + presets, false},
        {{"--record", "out.mp4", "--preset", "Medium"}, "--preset Medium" + presets, false},
        {{"--record", "out.mp4", "--preset", ""}, "--preset \"\"" + presets, false},
        {{"--record"}, "--record needs a value: a .mp4, .mkv or numbered .png file name", false},
        {{"--record", ""}, "--record \"\": wants a .mp4, .mkv or numbered .png file name", false},
        {{"--record", "out.mp4", "--part", "0/3"},
         "--part 0/3: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "4/3"},
         "--part 4/3: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "3"},
         "--part 3: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "/3"},
         "--part /3: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "2/"},
         "--part 2/: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "a/b"},
         "--part a/b: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "-1/3"},
         "--part -1/3: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "1/1001"},
         "--part 1/1001: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "1.5/3"},
         "--part 1.5/3: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", "2/3/4"},
         "--part 2/3/4: wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--record", "out.mp4", "--part", " 2/3"},
         "--part \" 2/3\": wants K/N, whole numbers with 1 <= K <= N <= 1000",
         false},
        {{"--part", "1/2"}, "--part is for recordings: it needs --record FILE", false},
        {{"--bogus"}, "--bogus is not an option", false},
        // A slip of a letter or two gets the table's nearest option.
        {{"--windowd"}, "--windowd is not an option; did you mean --windowed?", false},
        {{"--wacth"}, "--wacth is not an option; did you mean --watch?", false},
        {{"-seed", "3"}, "-seed is not an option; did you mean --seed?", false},
        {{"--overwite"}, "--overwite is not an option; did you mean --overwrite?", false},
        {{"--sfae"}, "--sfae is not an option; did you mean --safe?", false},
        {{"--pixelate=1"}, "--pixelate=1 is not an option; did you mean --pixelated?", false},
        {{"--fp"}, "--fp is not an option; did you mean --fps?", false},
        // Too far from every option, or too short to tell: no guess.
        {{"--win"}, "--win is not an option", false},
        {{"--x"}, "--x is not an option", false},
        {{"--colour"}, "--colour is not an option", false},
        {{"extra"}, "extra is not an option: canopy takes no file names", false},
    };
    for (const Case& c : cases) {
        // A list holding one command line, the row as written; a shared row adds a second.
        std::vector<std::vector<std::string>> runs{c.args};
        if (c.shared) {
            runs.push_back(c.args);
            // Put in front and not at the end: in a row such as --start with its value missing,
            // the option must stay last, or the words after it could be taken as its value. The
            // insert works on the copy just pushed, so the row itself is unchanged.
            runs.back().insert(runs.back().begin(), {"--record", "out.mp4"});
        }
        for (const auto& args : runs) {
            SCOPED_TRACE(joined(args));
            CommandLine line = parse(args);
            // EXPECT here, so that a changed wording shows up in every row it touches in one run.
            EXPECT_EQ(line.ask, CommandLine::Ask::Error);
            EXPECT_EQ(line.status, 2);
            EXPECT_EQ(line.text, c.line);
        }
    }
}

// One reading of numbers: every option of seconds takes exactly the forms
// readNumber takes, and the whole-number options the whole ones.
TEST(Options, EveryNumberOptionReadsNumbersOneWay) {
    // Each text is tried on readNumber itself and then through five options, whose expected
    // answers are worked out from the same two columns, so an option with a number reader of its
    // own would stand out.
    struct Form {
        const char* text;
        // Empty when the text is not a number. 1e-400 is refused although well formed: it is too
        // small for a double to hold.
        std::optional<double> number; // as readNumber reads it
        // About how the text is written, not its value: 5. and 1e1 have whole values but are not
        // whole here. A row marked whole must also have a number, since the checks below read it
        // without asking again.
        bool whole;                   // also a whole number
    } forms[] = {
        {"12", 12, true},        {"0", 0, true},        {"007", 7, true},   {"-0", 0, true},
        {"93.45", 93.45, false}, {".5", 0.5, false},    {"5.", 5, false},   {"1e1", 10, false},
        {"1E1", 10, false},      {"1.5e1", 15, false},  {"+5", {}, false},  {" 5", {}, false},
        {"5 ", {}, false},       {"0x10", {}, false},   {"inf", {}, false}, {"nan", {}, false},
        {"", {}, false},         {"1e-400", {}, false}, {"1,5", {}, false}, {"--5", {}, false},
        {"5-", {}, false},       {"1e", {}, false},     {"e1", {}, false},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string("\"") + f.text + "\"");
        // Compares optionals: both empty, or both holding equal values. -0 equals 0 in floating
        // point, so its sign plays no part.
        EXPECT_EQ(canopy::readNumber(f.text), f.number);
        // With true as the second argument only whole numbers are read: 007 gives a value, 5.
        // gives none.
        EXPECT_EQ(canopy::readNumber(f.text, true).has_value(), f.whole);
        // Presence is tested first, so an empty number is never read. -0 passes as 0, which is why
        // --start -0 is accepted.
        const bool seconds = f.number && *f.number >= 0 && *f.number <= 178;
        EXPECT_EQ(parse({"--start", f.text}).ask == CommandLine::Ask::Run, seconds);
        // The end must be later than the start, which is -0 and so zero: .5 runs, while 0 and -0
        // are refused though they are good numbers.
        EXPECT_EQ(parse({"--until", f.text, "--start", "-0"}).ask == CommandLine::Ask::Run,
                  seconds && *f.number > 0);
        // The text as the A of A:100, which must lie below B: 93.45:100 runs. The empty text makes
        // :100, which is refused.
        EXPECT_EQ(parse({"--loop", std::string(f.text) + ":100"}).ask == CommandLine::Ask::Run,
                  seconds && *f.number < 100);
        // The text as the B of 0:B, so zero is refused: 0:0 has no length.
        EXPECT_EQ(parse({"--loop", std::string("0:") + f.text}).ask == CommandLine::Ask::Run,
                  seconds && *f.number > 0);
        // The whole column decides here: 5. is a good start but no seed, while -0 passes as the
        // seed 0.
        EXPECT_EQ(parse({"--seed", f.text}).ask == CommandLine::Ask::Run,
                  f.whole && *f.number >= 0);
        // A crf of 0 is allowed, so unlike --until a zero passes. --record goes along because
        // --crf is refused without it.
        EXPECT_EQ(parse({"--record", "out.mp4", "--crf", f.text}).ask == CommandLine::Ask::Run,
                  f.whole && *f.number <= 51);
    }
}

// --help is made from the tables: every option with its value's name under its
// group, then the keys; --version is one line. Neither is an error.
TEST(Options, HelpAndVersionComeFromTheTable) {
    // Another option with a good value comes first, which shows that --help is answered wherever
    // it stands on the line and not just alone.
    CommandLine help = parse({"--start", "5", "--help"});
    ASSERT_EQ(help.ask, CommandLine::Ask::Help);
    EXPECT_EQ(help.status, 0);
    for (const canopy::Option& o : canopy::optionTable()) {
        SCOPED_TRACE(o.name);
        // The space is added only when the option has a value name. The test reads the name's
        // first character, so a row without one must hold an empty string and not a null pointer.
        const std::string shown = std::string(o.name) + (*o.valueName ? " " : "") + o.valueName;
        // The newline and two spaces tie the match to the start of a row, and the space at the end
        // keeps a name from matching a longer one that begins with it.
        const size_t line = help.text.find("\n  " + shown + " ");
        ASSERT_NE(line, std::string::npos) << help.text;
        // Searched from the option's row onward and as one unbroken piece, so wrapping a long help
        // text over two lines would fail here.
        EXPECT_NE(help.text.find(o.help, line), std::string::npos);
        // The nearest heading above it is its group's.
        std::string heading;
        size_t headingAt = 0;
        for (const canopy::Option& other : canopy::optionTable()) {
            // rfind gives the last place this group's heading stands at or before the row, or npos
            // if it comes later. The greatest of these is the nearest heading: with headings at
            // 40, 400 and 900 and a row at 650, 40 and 400 are found and 400 is kept.
            const size_t h = help.text.rfind("\n" + std::string(other.group) + ":\n", line);
            // Equal positions are let through because options of one group find the same heading
            // again, which changes nothing.
            if (h != std::string::npos && h >= headingAt) {
                headingAt = h;
                heading = other.group;
            }
        }
        EXPECT_EQ(heading, o.group);
    }
    const std::string keys = std::string(canopy::keyHelp()) + "\n";
    // Checked first, since the subtraction below is unsigned: a help text shorter than the keys
    // would wrap round to a huge position and substr would throw.
    ASSERT_GE(help.text.size(), keys.size());
    EXPECT_EQ(help.text.substr(help.text.size() - keys.size()), keys) << "the keys last";

    CommandLine version = parse({"--version"});
    ASSERT_EQ(version.ask, CommandLine::Ask::Version);
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 can match only at the very start, so this asks whether the text begins
    // with the name and version. More may follow on the line.
    EXPECT_EQ(version.text.rfind(std::string("canopy ") + CANOPY_PROJECT_VERSION, 0), 0u);
    // The first newline is also the last character, so the text is a single line that ends
    // properly.
    EXPECT_EQ(version.text.find('\n'), version.text.size() - 1) << version.text;
}

// The table holds together: a value option says what it accepts and what --help
// calls its value, every option but --help and --version fills a field, and the
// options a row does not go with are rows.
TEST(Options, EveryRowIsComplete) {
    // Filled by a loop of its own before the rows are checked, because a row may name an option
    // that stands further down the table. insert reports false for a name already present.
    std::set<std::string> names;
    for (const canopy::Option& o : canopy::optionTable())
        EXPECT_TRUE(names.insert(o.name).second) << o.name << " twice";
    for (const canopy::Option& o : canopy::optionTable()) {
        SCOPED_TRACE(o.name);
        // Listed by what takes no value, so a new kind of option counts as taking one, and needs
        // both texts below, unless it is added here.
        const bool value = o.kind != canopy::OptionKind::Flag &&
                           o.kind != canopy::OptionKind::Help &&
                           o.kind != canopy::OptionKind::Version;
        // Compares the first character with the end of the string: an option without a value has
        // an empty text here, never a null pointer. The value name follows the same rule.
        EXPECT_EQ(*o.accepts != 0, value);
        EXPECT_EQ(*o.valueName != 0, value);
        // A plain flag takes no value but still has a store, since it has a field to set.
        EXPECT_EQ(o.store != nullptr,
                  o.kind != canopy::OptionKind::Help && o.kind != canopy::OptionKind::Version);
        // Holds one way only: a row with liveOnly set must be for live use, but a live row may
        // leave it null.
        EXPECT_TRUE(o.liveOnly == nullptr || o.use == canopy::OptionUse::Live);
        // Null entries are unused places in the row's list and are passed over.
        for (const char* other : o.without)
            EXPECT_TRUE(other == nullptr || names.count(other)) << other;
    }
}

// The README's option tables (watching and recording) name exactly the table's
// options, and the shell completion says what follows each option with a value,
// and only those.
TEST(Options, TheReadmeAndTheCompletionListTheTablesOptions) {
    // The README is held against all of the options, the completion against those that take a
    // value.
    std::set<std::string> all, values;
    for (const canopy::Option& o : canopy::optionTable()) {
        all.insert(o.name);
        if (*o.valueName)
            values.insert(o.name);
    }

    const std::string readme = sourceFile("README.md");
    ASSERT_FALSE(readme.empty()) << "README.md not found: is CANOPY_SOURCE_DIR set?";
    std::string firstCells; // the first cell of each row of the tables under Running and Recording
    // The newlines on both sides make this match the heading as a full line and not a mention in
    // the text. Renaming either heading, or moving the second above the first, means changing this
    // test too.
    const size_t running = readme.find("\n## Running\n");
    const size_t after = readme.find("\n## Inspecting data files\n");
    ASSERT_NE(running, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    // Only the part between the two headings is read, so option names elsewhere in the README do
    // not count.
    std::istringstream in(readme.substr(running, after - running));
    // A table row is known by its opening bar, backtick and dashes, and is cut at the bar that
    // closes its first cell. An option mentioned in another row's description therefore cannot
    // stand in for a missing row of its own.
    for (std::string row; std::getline(in, row);)
        if (row.rfind("| `--", 0) == 0)
            firstCells += row.substr(0, row.find(" |", 1)) + "\n";
    // Equal sets, so it fails both for an option the README leaves out and for one it still lists
    // after the table has dropped it.
    EXPECT_EQ(optionNames(firstCells), all) << firstCells;

    const std::string completion = sourceFile("packaging/completion.bash");
    const size_t from = completion.find("_comp_canopy() {");
    // The first esac after the function's start, so only its first case statement is read. If the
    // function is not found, this search from npos finds nothing either, and the asserts below
    // stop the test.
    const size_t to = completion.find("esac", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string arms; // the case patterns: the words before ')' on a line
    std::istringstream lines(completion.substr(from, to - from));
    // A line counts when it has both a closing bracket and two dashes, and is kept up to the first
    // bracket. From a line such as --dir|--shots) both names are taken, while options given to a
    // command after the bracket are not. A pattern has to stay on one line with its bracket.
    for (std::string line; std::getline(lines, line);)
        if (line.find(')') != std::string::npos && line.find("--") != std::string::npos)
            arms += line.substr(0, line.find(')')) + "\n";
    // Fails for a value option with no arm and also for an arm naming a flag such as --safe, which
    // has nothing to complete after it.
    EXPECT_EQ(optionNames(arms), values) << arms;
}
