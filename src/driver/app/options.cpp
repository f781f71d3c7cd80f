// The table of options and the parser that reads argv through it. CLI11 is the
// engine underneath (the one file that includes it); every rule, word and field
// comes from the table. Needs the recording's limits and the key list for --help.
#include "driver/app/options.h"

#include "driver/live/key_list.h"
#include "driver/record/record.h"
#include "facts/cues.h"
#include "media/video_settings.h"
#include "version/version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

namespace canopy {

namespace {

// [SECTION] Fields: one store function per field of Options.

void assign(bool& field, const OptionValue& v) {
    field = v.flag;
}
void assign(double& field, const OptionValue& v) {
    field = v.number;
}
// Storing into an optional also records that the option was given, so a later value_or can tell a
// typed time from an absent one: --until 0 sets the field, while no --until leaves it empty and
// kEnd applies.
void assign(std::optional<double>& field, const OptionValue& v) {
    field = v.number;
}
void assign(int& field, const OptionValue& v) {
    field = static_cast<int>(v.number); // whole and in range: checked
}
// The cast is exact because checkValue has already held the number to the row's limits; for
// --monitor that is a whole number from 0 to 1000.
void assign(std::optional<int>& field, const OptionValue& v) {
    field = static_cast<int>(v.number);
}
// The seed travels as a double, which holds every whole number up to 2^53 exactly, so even
// 4294967295 arrives here unchanged and still fits the 32 bits.
void assign(std::optional<std::uint32_t>& field, const OptionValue& v) {
    field = static_cast<std::uint32_t>(v.number);
}
void assign(std::optional<Size>& field, const OptionValue& v) {
    if (v.size.width > 0) // --size "" leaves it unset
        field = v.size;
}
void assign(std::optional<Span>& field, const OptionValue& v) {
    field = v.span;
}
void assign(std::optional<Part>& field, const OptionValue& v) {
    field = v.part;
}
void assign(std::string& field, const OptionValue& v) {
    field = v.text;
}
void assign(std::optional<std::string>& field, const OptionValue& v) {
    field = v.text;
}

// The member pointer is a template argument, so each field gets its own plain function, and the
// type of options.*Field picks the assign overload. A field of a new type needs a new assign, or
// an existing one it converts to could be picked or the row fails to compile.
template <auto Field> void storeInto(Options& options, const OptionValue& value) {
    assign(options.*Field, value);
}

// Gives a row the address of its store function. The table can then hold one pointer type for
// every field, whatever the field's own type.
template <auto Field> constexpr OptionStore field() {
    return &storeInto<Field>;
}

// [SECTION] The table.

constexpr const char* kWatching = "Watching";
// The group strings become the headings of --help: parseCommandLine passes each row's group to
// CLI11, which lists options with equal text together.
constexpr const char* kStudying = "Studying";
constexpr const char* kRecording = "Recording (no window, no sound device)";
constexpr const char* kData = "Data";
constexpr const char* kHelpGroup = "Help";

// The upper limit of every time in the table, and the end assumed when --until is not given, so
// the limits and the default cannot drift apart.
constexpr double kEnd = canopy::score::kEndAfter;

using Kind = OptionKind;
using Use = OptionUse;

// Built on the first call and then shared. Rows are handed out by reference and pointer (the
// validators and nearestOption's loop rely on it), so the vector must not change after it is
// built.
const std::vector<Option>& table() {
    static const std::vector<Option> rows = [] {
        // Whole seconds for the messages only; the range check compares with kEnd itself.
        const std::string end = std::to_string(static_cast<int>(kEnd));
        std::string presets;
        // Joins the names with commas, with no separator before the first because presets is still
        // empty then.
        for (const char* name : canopy::kH264Presets)
            presets += (presets.empty() ? "" : ", ") + std::string(name);
        // The texts the rows point at live as long as the table.
        static const std::string seconds = "seconds from 0 to " + end;
        // Rows keep only the c_str() of this text, which is why it is static, while end can be an
        // ordinary local: its characters are copied into the new string.
        static const std::string span = "A:B seconds with 0 <= A < B <= " + end;
        static const std::string preset = "one of x264's presets: " + presets;
        static const std::string size =
            "a size such as 1000x750, " + std::to_string(kMinSizeWidth) + "x" +
            std::to_string(kMinSizeHeight) + " to " + std::to_string(kMaxSizeWidth) + "x" +
            std::to_string(kMaxSizeHeight);
        // A row reads: name, kind, use, help group, value name, accepted values in words, low,
        // high, help text, store function, then optionally why a recording refuses it and which
        // options it excludes. The limits count only for the number kinds, spans and parts; other
        // kinds carry 0, 0. The accepted text must read well after "wants", and must stay empty
        // for options without a value, since describe tells them apart by it.
        return std::vector<Option>{
            {"--windowed", Kind::Flag, Use::Live, kWatching, "", "", 0, 0,
             "Run in an 800x600 window instead of full screen", field<&Options::windowed>()},
            {"--size", Kind::Size, Use::Both, kWatching, "WxH", size.c_str(), 0, 0,
             "A window of that size (F11 makes it full screen), or the recording's size; the 4:3 "
             "picture fits inside with black bars",
             field<&Options::size>()},
            {"--monitor", Kind::Whole, Use::Live, kWatching, "N", "a monitor number, 0 or more", 0,
             1000, "Full screen on monitor N (0 is the primary), at its current mode",
             field<&Options::monitor>(), "a recording has no screen"},
            {"--pixelated", Kind::Flag, Use::Live, kWatching, "", "", 0, 0,
             "Scale the 800x600 picture to the screen with nearest-pixel filtering",
             field<&Options::pixelated>()},
            {"--native", Kind::Flag, Use::Live, kWatching, "", "", 0, 0,
             "Draw the picture at the window's own 4:3 size, sharp on a large screen (more work "
             "for a software renderer); resizing follows",
             field<&Options::native>(), "a recording is drawn at its own size"},
            {"--safe", Kind::Flag, Use::Both, kWatching, "", "", 0, 0,
             "Photosensitivity guard: no full-screen inversion, at most two soft flashes a "
             "second, a fainter grain",
             field<&Options::safe>()},
            {"--overlay", Kind::Flag, Use::Live, kWatching, "", "", 0, 0,
             "Show the overlay from the start (F1 toggles it)", field<&Options::overlay>()},
            {"--vsync", Kind::Flag, Use::Live, kWatching, "", "", 0, 0,
             "Wait for the display's refresh before each new picture (no tearing, less work) "
             "instead of drawing as fast as it can",
             field<&Options::vsync>()},
            {"--av-offset", Kind::Whole, Use::Live, kWatching, "MS",
             "whole milliseconds from -1000 to 1000", -1000, 1000,
             "Show the music's accents MS milliseconds later (negative: earlier), for sound "
             "outputs that do not report their latency",
             field<&Options::avOffset>()},

            {"--start", Kind::Seconds, Use::Both, kStudying, "SECONDS", seconds.c_str(), 0, kEnd,
             "Begin at this demo time", field<&Options::start>()},
            {"--until", Kind::Seconds, Use::Both, kStudying, "SECONDS", seconds.c_str(), 0, kEnd,
             "End at this demo time, as at the score's end (a recording: its last frame is the "
             "last one before it)",
             field<&Options::until>()},
            {"--loop",
             Kind::Span,
             Use::Live,
             kStudying,
             "A:B",
             span.c_str(),
             0,
             kEnd,
             "Play the passage from A to B seconds over and over (each pass starts the score "
             "afresh at A)",
             field<&Options::loop>(),
             "a recording runs once",
             {"--start", "--until"}},
            {"--seed", Kind::Whole, Use::Both, kStudying, "N",
             "a whole number from 0 to 4294967295", 0, 4294967295.0,
             "Seed the random generator with N instead of the clock, to repeat a run (every run "
             "prints its seed at the end)",
             field<&Options::seed>()},
            {"--shots", Kind::Folder, Use::Live, kStudying, "DIR", "an existing folder", 0, 0,
             "Folder for F12 screenshots (default: the folder canopy was started from)",
             field<&Options::shots>()},

            {"--watch", Kind::Flag, Use::Live, kData, "", "", 0, 0,
             "Read each data file and the music again as soon as it is saved, at the same moment "
             "of the score (F5 reads them all)",
             field<&Options::watch>(), "a recording reads its files once"},

            {"--record", Kind::Name, Use::Recording, kRecording, "FILE",
             "a .mp4, .mkv or numbered .png file name", 0, 0,
             "Record to FILE (.mp4, .mkv, or numbered PNGs like frame%05d.png) with no window and "
             "no sound device",
             field<&Options::record>()},
            {"--fps", Kind::Whole, Use::Recording, kRecording, "N",
             "whole frames a second from 1 to 240", 1, 240,
             "Frames per second of the recording (1..240, default 60)", field<&Options::fps>()},
            {"--crf", Kind::Whole, Use::Recording, kRecording, "Q", "a whole number from 0 to 51",
             0, 51, "H.264 quality of the recording, 0..51 (default 18)", field<&Options::crf>()},
            {"--preset", Kind::Preset, Use::Recording, kRecording, "NAME", preset.c_str(), 0, 0,
             "x264 preset of the recording, ultrafast (the default) to veryslow: slower ones give "
             "smaller files",
             field<&Options::preset>()},
            {"--scale-up", Kind::Flag, Use::Recording, kRecording, "", "", 0, 0,
             "Draw the recording at 800x600 and scale it to --size with Lanczos, instead of "
             "drawing it at its own size",
             field<&Options::scaleUp>()},
            {"--overwrite", Kind::Flag, Use::Recording, kRecording, "", "", 0, 0,
             "Replace an existing recording", field<&Options::overwrite>()},
            {"--quiet", Kind::Flag, Use::Recording, kRecording, "", "", 0, 0,
             "Print only errors while recording", field<&Options::quiet>()},
            {"--part", Kind::Part, Use::Recording, kRecording, "K/N",
             "K/N, whole numbers with 1 <= K <= N <= 1000", 1, 1000,
             "Record only piece K of N of the film, exactly as the whole recording draws it "
             "(canopy-inspect join puts the pieces together)",
             field<&Options::part>()},

            {"--dir", Kind::Folder, Use::Both, kData, "DIR", "an existing folder", 0, 0,
             "Folder holding data/ and the music", field<&Options::dir>()},
            {"--music", Kind::File, Use::Both, kData, "FILE", "an existing file", 0, 0,
             "Play the score to this music (MP3, Ogg, Opus, FLAC, WAV, M4A, ...) instead of the "
             "soundtrack; the accents follow it",
             field<&Options::music>()},
            {"--levels", Kind::Levels, Use::Both, kData, "fixed|adaptive", "fixed or adaptive", 0,
             0,
             "How the accents are read: adaptive (the default with --music) against the music "
             "itself, fixed at the score's own levels (the default for the soundtrack)",
             field<&Options::levels>()},
            {"--sensitivity", Kind::Number, Use::Both, kData, "S", "a number from 0.25 to 4", 0.25,
             4,
             "Adaptive levels: S times as many accents (default 1: about 8 per 10 s in busy music)",
             field<&Options::sensitivity>()},

            {"--help", Kind::Help, Use::Both, kHelpGroup, "", "", 0, 0, "Print this help and exit",
             nullptr},
            {"--version", Kind::Version, Use::Both, kHelpGroup, "", "", 0, 0,
             "Display program version information and exit", nullptr},
        };
    }();
    return rows;
}

// [SECTION] Values: each kind read and checked, before CLI11 sees the text, so a
// bad value is named in the table's words and never reaches a conversion.

// What is wrong with `text` for `option`, in the words after "wants", or nothing
// when it is good (then `value` holds it).
std::optional<std::string> checkValue(const Option& option, const std::string& text,
                                      OptionValue& value) {
    // Set before any check, so the kinds that are plain text (folder, file, name, preset, levels)
    // need only be accepted or refused below; assign then copies this string.
    value.text = text;
    const std::string accepts = option.accepts;
    // Both ends are included. Written as what must hold, so a NaN, for which both comparisons are
    // false, counts as out of range.
    auto inRange = [&option](double v) { return v >= option.low && v <= option.high; };
    switch (option.kind) {
    case Kind::Seconds:
    case Kind::Number:
    case Kind::Whole: {
        // The flag asks for a whole number only for Kind::Whole; seconds and plain numbers may
        // have a fraction.
        std::optional<double> n = readNumber(text, option.kind == Kind::Whole);
        if (!n || !inRange(*n))
            return accepts;
        value.number = *n;
        return std::nullopt;
    }
    case Kind::Size: {
        if (text.empty())
            return std::nullopt; // as if not given
        // Either case separates the sides. For "1000x750" x is 4, so the width is read from
        // positions 0 to 4 and the height from 5 to 8.
        const size_t x = text.find_first_of("xX");
        auto side = [&text](size_t from, size_t to) -> std::optional<double> {
            // A side must be non-empty and begin with a digit, which refuses "x750", "1000x" and a
            // signed side such as "-5x750" before readNumber is asked.
            if (from >= to || !std::isdigit(static_cast<unsigned char>(text[from])))
                return std::nullopt;
            return readNumber(text.substr(from, to - from), true);
        };
        std::optional<double> w = x == std::string::npos ? std::nullopt : side(0, x);
        std::optional<double> h = x == std::string::npos ? std::nullopt : side(x + 1, text.size());
        // A text that is not of the right shape gets an example; one that is, but is too small or
        // too large, gets the limits below.
        if (!w || !h)
            return std::string("a size such as 1000x750");
        // The upper limits are compared as doubles first, because casting a double too large for
        // int is undefined behaviour. Only sides that pass reach the casts for sizeInRange.
        if (!(*w <= kMaxSizeWidth && *h <= kMaxSizeHeight) ||
            !sizeInRange(static_cast<int>(*w), static_cast<int>(*h)))
            return "a size from " + std::to_string(kMinSizeWidth) + "x" +
                   std::to_string(kMinSizeHeight) + " to " + std::to_string(kMaxSizeWidth) + "x" +
                   std::to_string(kMaxSizeHeight);
        value.size = {static_cast<int>(*w), static_cast<int>(*h)};
        return std::nullopt;
    }
    case Kind::Span: {
        const size_t colon = text.find(':');
        if (colon == std::string::npos)
            return accepts;
        std::optional<double> a = readNumber(text.substr(0, colon));
        std::optional<double> b = readNumber(text.substr(colon + 1));
        // The start is held by low and by B, and B by high, so both ends lie in range. B must be
        // strictly later: 10:20 passes, 10:10 and 20:10 are refused.
        if (!a || !b || *a < option.low || !(*b > *a) || *b > option.high)
            return accepts;
        value.span = {*a, *b};
        return std::nullopt;
    }
    case Kind::Part: {
        const size_t slash = text.find('/');
        // The order matters: the tests for a missing slash and for an empty side come first, so
        // that text[0] and text[slash + 1] are the first characters of the two sides when they are
        // read.
        if (slash == std::string::npos || slash == 0 || slash + 1 == text.size() ||
            !std::isdigit(static_cast<unsigned char>(text[0])) ||
            !std::isdigit(static_cast<unsigned char>(text[slash + 1])))
            return accepts;
        std::optional<double> k = readNumber(text.substr(0, slash), true);
        std::optional<double> n = readNumber(text.substr(slash + 1), true);
        // The chain low <= K <= N <= high bounds both numbers with three comparisons, so the casts
        // below fit: 2/4 gives index 2 of 4, while 5/4 and 0/4 are refused.
        if (!k || !n || *k < option.low || *k > *n || *n > option.high)
            return accepts;
        value.part = {static_cast<int>(*k), static_cast<int>(*n)};
        return std::nullopt;
    }
    case Kind::Folder: {
        std::error_code ec;
        // The error_code form returns false instead of throwing, so a path that cannot be examined
        // is refused like a missing one. A relative name is judged from the folder the program was
        // started in, since parsing comes before enterDataFolder changes it.
        if (text.empty() || !std::filesystem::is_directory(text, ec))
            return accepts;
        return std::nullopt;
    }
    case Kind::File: {
        std::error_code ec;
        // Follows symbolic links, so a link to a music file is accepted, while a folder or a named
        // pipe is refused.
        if (text.empty() || !std::filesystem::is_regular_file(text, ec))
            return accepts;
        return std::nullopt;
    }
    case Kind::Preset:
        if (!canopy::h264PresetKnown(text))
            return accepts;
        return std::nullopt;
    case Kind::Levels:
        // Exact, lower-case words only, because adaptiveLevels later compares the stored text with
        // "adaptive".
        if (text != "fixed" && text != "adaptive")
            return accepts;
        return std::nullopt;
    case Kind::Name:
        // An empty name (an unset shell variable) would draw the film and keep nothing.
        if (text.empty())
            return accepts;
        return std::nullopt;
    case Kind::Flag:
    case Kind::Help:
    case Kind::Version:
        return std::nullopt;
    }
    return std::nullopt;
}

// A value as a message shows it: quoted when it is empty or holds a space.
std::string shown(const std::string& value) {
    // Without the quotes an empty value would vanish from the message; with them, --record "" is
    // reported as: --record "": wants a .mp4, .mkv or numbered .png file name.
    return value.empty() || value.find(' ') != std::string::npos ? "\"" + value + "\"" : value;
}

// [SECTION] The engine.

// --help without CLI11's type tags: each value option shows its value's name only.
class HelpFormatter : public CLI::Formatter {
  public:
    // The text is the value name that parseCommandLine sets with option_text; flags have none and
    // get no suffix, so --fps is shown with N and --safe alone.
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_option_text().empty() ? "" : " " + option->get_option_text();
    }
};

// The number of single-letter edits (insert, delete, replace, swap two
// neighbours) that turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the number of edits between the first i letters of a and the first j letters of
    // b. The extra row and column stand for the empty prefix, so empty words work too.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Reaching an empty word from i letters takes i deletions; the first row below is the same
    // with insertions.
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of deleting a letter of a, inserting a letter of b, or replacing one by
            // the other, which is free when they already match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two swapped neighbours cost one edit instead of two, so "--sfae" is 1 away from
            // "--safe". The tests on i and j keep the indices that reach two back inside the
            // table.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The table's option nearest to a word that is not one, when it is near enough
// to be a slip (at most two edits, and fewer than a third of the word), else "".
std::string nearestOption(const std::string& word) {
    if (word.size() > 64) // no one mistypes that much; and the table is short
        return "";
    std::string best;
    // One more than the largest distance accepted, so the strict comparison below lets through 2
    // at most. On a tie the earlier row of the table stays.
    size_t bestDistance = 3;
    for (const Option& o : table()) {
        const size_t distance = editDistance(word, o.name);
        // The dashes count towards the length. "--fsp" has 5 characters and is 1 edit from
        // "--fps": 3 < 5, so it is suggested; at 2 edits 6 < 5 fails, and a short word gets no
        // far-fetched suggestion.
        if (distance < bestDistance && distance * 3 < word.size()) {
            best = o.name;
            bestDistance = distance;
        }
    }
    return best;
}

// The line for a CLI11 parse error: the first broken value, or the option CLI11
// names with what it accepts, or CLI11's own words.
std::string describe(const CLI::ParseError& error, const CLI::App& app, const std::string& broken) {
    // Comes first because the validator has already worded the whole line, with the option and its
    // value, where CLI11's error would wrap it in words of its own.
    if (!broken.empty())
        return broken;
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        std::vector<std::string> extras = app.remaining();
        const std::string first = extras.empty() ? what : extras.front();
        if (!first.empty() && first[0] == '-') {
            // Only the part before "=" is compared, so "--fsp=30" is still matched with --fps; the
            // message shows the word as typed. Without "=" find gives npos and substr keeps the
            // whole word.
            const std::string near = nearestOption(first.substr(0, first.find('=')));
            if (!near.empty())
                return first + " is not an option; did you mean " + near + "?";
            return first + " is not an option";
        }
        return shown(first) + " is not an option: canopy takes no file names";
    }
    if (dynamic_cast<const CLI::RequiresError*>(&error)) {
        // "--fps requires --record"
        const std::string name = what.substr(0, what.find(' '));
        // Naming --record is right for every such error, because the needs() call in
        // parseCommandLine is the only requirement set up, and it always points there.
        return name + " is for recordings: it needs --record FILE";
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
        // "--loop excludes --start"
        const size_t at = what.find(" excludes ");
        // 10 is the length of " excludes " with both its spaces, so the two pieces are the bare
        // option names.
        if (at != std::string::npos)
            return what.substr(0, at) + " and " + what.substr(at + 10) + " do not go together";
    }
    // A missing value names the option somewhere in CLI11's words; the longest
    // name that appears is the one (--start, not --s...).
    const Option* named = nullptr;
    // Rows with an empty accepted text are passed over, since the sentences below would have
    // nothing to say for a flag.
    for (const Option& o : table())
        if (*o.accepts && what.find(o.name) != std::string::npos &&
            (!named || std::string(o.name).size() > std::string(named->name).size()))
            named = &o;
    if (named && dynamic_cast<const CLI::ArgumentMismatch*>(&error))
        return std::string(named->name) + " needs a value: " + named->accepts;
    if (named)
        return std::string(named->name) + ": wants " + named->accepts;
    return what;
}

// The text carries no program name or newline: runDemo hands it to usageError, which adds the hint
// and returns the same status 2.
CommandLine failed(const std::string& line) {
    CommandLine result;
    result.ask = CommandLine::Ask::Error;
    result.text = line;
    result.status = 2;
    return result;
}

// "%g" of a time, as a message shows a default nobody typed.
std::string secondsText(double seconds) {
    // Ample for "%g", which prints at most six significant digits, a sign and an exponent; 0.0
    // becomes "0".
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

std::span<const Option> optionTable() {
    return table();
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    const std::vector<Option>& rows = table();
    CLI::App app{"Canopy: a real-time audiovisual presentation, 178 seconds, with its soundtrack.\n"
                 "It flashes: run it with --safe if flashing light may harm you or anyone "
                 "watching.",
                 "canopy"};
    app.formatter(std::make_shared<HelpFormatter>());
    // CLI11 keeps references to these strings until the parse, so the vector gets its full size
    // here and must not grow afterwards. The three containers share the table's index: entry i
    // belongs to rows[i].
    std::vector<std::string> texts(rows.size());
    // A vector<bool> packs its bits and has no bool to refer to, which is why this is a deque.
    std::deque<bool> flags(rows.size(), false); // add_flag binds a bool&
    std::vector<CLI::Option*> bound(rows.size(), nullptr);
    std::string broken; // the first broken value's line

    // Yields a null pointer for a name not in the table, or for a row not bound yet, so it is used
    // only after the loop below has filled bound.
    auto find = [&rows, &bound](const char* name) -> CLI::Option* {
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::string(rows[i].name) == name)
                return bound[i];
        return nullptr;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Option& row = rows[i];
        CLI::Option* o = nullptr;
        switch (row.kind) {
        case Kind::Help:
            o = app.set_help_flag(row.name, row.help);
            break;
        case Kind::Version:
            o = app.set_version_flag(row.name, std::string("canopy ") + canopy::kVersionText,
                                     row.help);
            break;
        case Kind::Flag:
            o = app.add_flag(row.name, flags[i], row.help);
            break;
        default:
            // Every value is bound as plain text, whatever its kind, so CLI11 converts nothing;
            // the typed value is made by checkValue after the parse.
            o = app.add_option(row.name, texts[i], row.help);
            o->option_text(row.valueName);
            // No description: the help shows only the value's name.
            o->check(CLI::Validator(
                [&row, &broken](std::string& text) -> std::string {
                    // Only the verdict matters here. The checked value is thrown away and made
                    // again once the whole command line is known to parse.
                    OptionValue unused;
                    std::optional<std::string> wants = checkValue(row, text, unused);
                    if (!wants)
                        return {};
                    // Keeps the first complaint if several values are bad; describe returns it
                    // before looking at anything else.
                    if (broken.empty())
                        broken = std::string(row.name) + " " + shown(text) + ": wants " + *wants;
                    // To CLI11 a non-empty string means the value is refused and ends the parse
                    // with an error; the empty one above accepts it.
                    return *wants;
                },
                ""));
            break;
        }
        o->group(row.group);
        bound[i] = o;
    }
    CLI::Option* record = find("--record");
    // A second pass, because needs and excludes take pointers to other options, and those may
    // stand later in the table than the row that names them.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].use == Use::Recording && bound[i] != record)
            bound[i]->needs(record);
        // Unused places in the list are null, hence the test; --loop is the row that fills it,
        // with --start and --until.
        for (const char* other : rows[i].without)
            if (other)
                bound[i]->excludes(find(other));
    }
    app.footer(keyHelp());

    // CLI11 reports help and version by throwing too, and both types derive from ParseError, so
    // their handlers must stay ahead of the general one or --help would be described as an error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        CommandLine result;
        result.ask = CommandLine::Ask::Help;
        result.text = app.help();
        return result;
    } catch (const CLI::CallForVersion& e) {
        CommandLine result;
        result.ask = CommandLine::Ask::Version;
        // The exception carries the text given to set_version_flag; the newline is added here
        // because runDemo prints with fputs, which adds none.
        result.text = std::string(e.what()) + "\n";
        return result;
    } catch (const CLI::ParseError& e) {
        return failed(describe(e, app, broken));
    }

    CommandLine result;
    Options& options = result.options;
    // Only options that were typed are stored, so the others keep the defaults of Options. Help
    // and version have no store function and are skipped.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].store || bound[i]->count() == 0)
            continue;
        OptionValue value;
        value.flag = flags[i];
        checkValue(rows[i], texts[i], value); // checked by its rule: fills the value
        rows[i].store(options, value);
    }

    // What a recording cannot do, in the table's order.
    const bool recording = options.record.has_value();
    // A live row without a liveOnly reason, such as --windowed, is accepted beside --record; only
    // those with a reason are refused, and the first in the table is the one named.
    for (size_t i = 0; i < rows.size(); ++i)
        if (recording && rows[i].liveOnly && bound[i]->count() > 0)
            return failed(std::string(rows[i].name) + " is for watching; " + rows[i].liveOnly);
    // A recording of nothing is refused, as an --until that is not after --start is.
    if ((options.until || recording) && !(options.until.value_or(kEnd) > options.start)) {
        // The message quotes both times as they were typed, and falls back to the defaults for one
        // that was not given: --start 50 --until 40 gives "--until 40: wants a time after --start
        // (50)".
        CLI::Option* until = find("--until");
        CLI::Option* start = find("--start");
        return failed("--until " + (until->count() ? until->as<std::string>() : secondsText(kEnd)) +
                      ": wants a time after --start (" +
                      (start->count() ? start->as<std::string>() : secondsText(0.0)) + ")");
    }
    // The sensitivity is the adaptive levels' alone.
    if (options.sensitivity && !adaptiveLevels(options))
        return failed("--sensitivity " + find("--sensitivity")->as<std::string>() +
                      ": wants adaptive levels (--levels adaptive, or --music)");
    return result;
}

// An explicit --levels wins; without one, choosing music turns adaptive on. So --music with
// --levels fixed is fixed, and neither option means fixed. The parser's --sensitivity check and
// applyLevels both ask here, so they agree on the mode.
bool adaptiveLevels(const Options& options) {
    return options.levels == "adaptive" || (options.levels.empty() && !options.music.empty());
}

} // namespace canopy
