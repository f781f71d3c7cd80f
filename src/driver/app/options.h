// The command line's options, in one table: each option's name, its value, where
// it applies, what it accepts and the field of Options it fills. One parser reads
// argv into Options through that table, with no side effects; the front ends then
// apply the struct. Needs the facts, the recording's limits and CLI11 (in the
// source only).
#pragma once

#include "platform/number_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace canopy {

struct Size {
    int width = 0, height = 0; // pixels (a recording) or screen coordinates (a window)
};

struct Span {
    double from = 0.0, to = 0.0; // demo seconds, from < to
};

struct Part {
    int index = 1, count = 1; // piece `index` of `count`, 1 <= index <= count
};

// Everything the command line can say, with the defaults of a run given no options.
// An optional is empty when its option was not given.
struct Options {
    // Watching
    bool windowed = false;
    std::optional<Size> size; // --size; "" leaves it unset
    std::optional<int> monitor;
    bool pixelated = false;
    bool native = false; // the picture at the window's own 4:3 size
    bool safe = false;
    bool overlay = false;
    bool vsync = false;
    int avOffset = 0; // milliseconds, -1000..1000
    // Studying
    double start = 0.0;          // demo seconds
    std::optional<double> until; // demo seconds; the score's end when unset
    std::optional<Span> loop;    // not with start or until
    std::optional<std::uint32_t> seed;
    std::string shots; // an existing folder, as typed; "" for the starting folder
    // Data
    bool watch = false;
    std::string dir;   // an existing folder, as typed; "" to look for one
    std::string music; // an existing file, as typed; "" for the soundtrack
    // "fixed" or "adaptive"; "" for the default: adaptive with --music, else fixed.
    std::string levels;
    std::optional<double> sensitivity; // of the adaptive levels, 0.25..4 (1 unset)
    // Recording
    std::optional<std::string> record; // the file, as typed; set means a recording
    int fps = 60;
    int crf = 18;
    std::string preset;   // one of x264's presets; "" for the recording's default
    bool scaleUp = false; // a recording drawn at 800 x 600, then scaled
    bool overwrite = false;
    bool quiet = false;
    std::optional<Part> part; // --part K/N: one piece of the film
};

// Where an option takes effect. Recording options need --record; a live option
// with a reason is refused with --record ("--monitor is for watching; a recording
// has no screen"), one without is accepted and has nothing to do there.
enum class OptionUse { Both, Live, Recording };

// What an option's value is, and so how it is read and checked.
enum class OptionKind {
    Flag,    // no value
    Seconds, // demo seconds, low..high
    Whole,   // a whole number, low..high
    Size,    // WxH, each side whole, low..high by low..high
    Span,    // A:B seconds, low <= A < B <= high
    Folder,  // an existing folder
    File,    // an existing file
    Name,    // any text (the recording's file name: the recording checks it)
    Preset,  // one of x264's presets
    Levels,  // fixed or adaptive
    Number,  // a decimal number, low..high
    Part,    // K/N, whole, 1 <= K <= N <= high
    Help,    // prints the help
    Version, // prints the version
};

struct Option;

// Stores a checked value into its field of Options.
struct OptionValue {
    bool flag = false;
    double number = 0.0; // Seconds, Whole
    Size size;
    Span span;
    Part part;
    std::string text; // as typed
};
using OptionStore = void (*)(Options& options, const OptionValue& value);

struct Option {
    const char* name; // "--start"
    OptionKind kind;
    OptionUse use;
    const char* group;     // the heading --help lists it under
    const char* valueName; // what --help shows after the name ("SECONDS"), or ""
    const char* accepts;   // what a value must be, in words ("seconds from 0 to 178"), or ""
    double low, high;      // the range of a number (each side of a size)
    const char* help;      // its line in --help
    OptionStore store;     // its field; null for --help and --version
    const char* liveOnly = nullptr; // Live: why a recording refuses it, or null (accepted, unused)
    const char* without[2] = {};    // options it does not go with
};

// Every option, in the order --help lists them.
std::span<const Option> optionTable();

// What the command line asks for. Run: `options` holds it; Help and Version:
// `text` is what to print on standard output, status 0; Error: `text` is the one
// line (without the program's name) naming the mistake, status 2.
struct CommandLine {
    enum class Ask { Run, Help, Version, Error };
    Ask ask = Ask::Run;
    Options options;
    std::string text;
    int status = 0;
};

// Reads argv (argv[0] the program) through the table. Reads the file system to
// check that folders and files exist, and nothing else: no output, no globals.
CommandLine parseCommandLine(int argc, const char* const* argv);

// True when the trigger bands are read through adaptive levels: asked for, or
// by default with --music.
bool adaptiveLevels(const Options& options);

} // namespace canopy
