// The command line of the presentation: options, the data folder, then the
// shell, or the recording with --record. Needs CLI11 and the shell.
#include "driver/app/command_line.h"

#include "driver/live/display.h"
#include "driver/live/key_list.h"
#include "driver/live/overlay.h"
#include "driver/live/reload.h"
#include "driver/live/screenshot.h"
#include "driver/live/shell.h"
#include "driver/live/transport.h"
#include "driver/app/record_command.h"
#include "driver/score/music.h"
#include "driver/score/score_state.h"
#include "facts/score.h"
#include "platform/data_folder.h"
#include "platform/report.h"
#include "sound/sound_system.h"
#include "version/version.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace canopy {

namespace {

constexpr const char* kHelpHint = "Run canopy --help for the options.";

// A bad command line: one line naming what is wrong, the hint, status 2.
int usageError(const std::string& message) {
    canopy::report("%s", message.c_str());
    std::fprintf(stderr, "%s\n", kHelpHint);
    return 2;
}

// [SECTION] Values: what each option accepts, checked before CLI11 converts it,
// so a bad value is named in our words and never reaches a conversion.

bool readNumber(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    return !text.empty() && error == std::errc() && end == last && std::isfinite(value);
}

bool readWhole(const std::string& text, long long& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    return !text.empty() && error == std::errc() && end == last;
}

std::function<bool(const std::string&)> secondsOfScore() {
    return [](const std::string& text) {
        double v = 0.0;
        return readNumber(text, v) && v >= 0.0 && v <= canopy::score::kEndAfter;
    };
}

std::function<bool(const std::string&)> wholeIn(long long low, long long high) {
    return [low, high](const std::string& text) {
        long long v = 0;
        return readWhole(text, v) && v >= low && v <= high;
    };
}

std::function<bool(const std::string&)> anyWhole() {
    return [](const std::string& text) {
        long long v = 0;
        return readWhole(text, v);
    };
}

std::function<bool(const std::string&)> existingFolder() {
    return [](const std::string& text) {
        std::error_code ec;
        return !text.empty() && std::filesystem::is_directory(text, ec);
    };
}

std::function<bool(const std::string&)> existingFile() {
    return [](const std::string& text) {
        std::error_code ec;
        return !text.empty() && std::filesystem::is_regular_file(text, ec);
    };
}

// Every value option's rule, and the first value that broke one.
class ValueRules {
  public:
    // `valueName` is what the help shows after the option; `accepts` says in
    // words what a value must be ("seconds from 0 to 178").
    void add(CLI::Option* option, const std::string& valueName, const std::string& accepts,
             std::function<bool(const std::string&)> ok = {}) {
        option->option_text(valueName);
        const std::string name = option->get_name();
        accepts_.push_back({name, accepts});
        if (!ok)
            return;
        // No description: the help shows only valueName.
        option->check(CLI::Validator(
            [this, name, accepts, ok](std::string& value) -> std::string {
                if (ok(value))
                    return {};
                if (broken_.empty())
                    broken_ = name + " " + shown(value) + ": wants " + accepts;
                return accepts;
            },
            ""));
    }

    // The line for a parse error of `app`: the broken value, or the option CLI11
    // names with what it accepts, or CLI11's own words.
    std::string describe(const CLI::ParseError& error, const CLI::App& app) const {
        if (!broken_.empty())
            return broken_;
        const std::string what = error.what();
        if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
            std::vector<std::string> extras = app.remaining();
            const std::string first = extras.empty() ? what : extras.front();
            if (!first.empty() && first[0] == '-')
                return first + " is not an option";
            return shown(first) + " is not an option: canopy takes no file names";
        }
        if (dynamic_cast<const CLI::RequiresError*>(&error)) {
            // "--fps requires --record"
            const std::string name = what.substr(0, what.find(' '));
            return name + " is for recordings: it needs --record FILE";
        }
        if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
            // "--loop excludes --start"
            const size_t at = what.find(" excludes ");
            if (at != std::string::npos)
                return what.substr(0, at) + " and " + what.substr(at + 10) + " do not go together";
        }
        // A missing value names the option somewhere in CLI11's words; the longest
        // name that appears is the one (--start, not --s...).
        const Accepts* named = nullptr;
        for (const Accepts& a : accepts_)
            if (what.find(a.option) != std::string::npos &&
                (!named || a.option.size() > named->option.size()))
                named = &a;
        if (named && dynamic_cast<const CLI::ArgumentMismatch*>(&error))
            return named->option + " needs a value: " + named->accepts;
        if (named)
            return named->option + ": wants " + named->accepts;
        return what;
    }

  private:
    struct Accepts {
        std::string option;
        std::string accepts;
    };

    static std::string shown(const std::string& value) {
        return value.empty() || value.find(' ') != std::string::npos ? "\"" + value + "\"" : value;
    }

    std::vector<Accepts> accepts_;
    std::string broken_; // the first broken value's line, or empty
};

// --help without CLI11's type tags: each value option shows its value's name only.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_option_text().empty() ? "" : " " + option->get_option_text();
    }
};

constexpr const char* kWatching = "Watching";
constexpr const char* kStudying = "Studying";
constexpr const char* kRecording = "Recording (no window, no sound device)";
constexpr const char* kData = "Data";

} // namespace

int runDemo(int argc, char** argv) {
    CLI::App app{"Canopy: a real-time audiovisual presentation, 178 seconds, with its soundtrack.\n"
                 "It flashes: run it with --safe if flashing light may harm you or anyone "
                 "watching.",
                 "canopy"};
    app.formatter(std::make_shared<HelpFormatter>());
    ValueRules rules;
    ShellOptions options;
    std::string dir;
    int avOffsetMs = 0;
    const int end = static_cast<int>(canopy::score::kEndAfter);
    const std::string endText = std::to_string(end);
    DisplayOptions& display = options.display;

    app.add_flag("--windowed", display.windowed, "Run in an 800x600 window instead of full screen")
        ->group(kWatching);
    std::string size;
    auto* sizeOption = app.add_option(
        "--size", size,
        "A window of that size (F11 makes it full screen), or the recording's size; the 4:3 "
        "picture fits inside with black bars");
    sizeOption->group(kWatching);
    rules.add(sizeOption, "WxH", "a size such as 1000x750, 160x120 to 7680x4320");
    auto* monitorOption =
        app.add_option("--monitor", display.monitor,
                       "Full screen on monitor N (0 is the primary), at its current mode")
            ->group(kWatching);
    rules.add(monitorOption, "N", "a monitor number, 0 or more", wholeIn(0, 1000));
    app.add_flag("--pixelated", display.pixelated,
                 "Scale the 800x600 picture to the screen with nearest-pixel filtering")
        ->group(kWatching);
    app.add_flag("--safe", options.safe,
                 "Photosensitivity guard: no full-screen inversion, at most two soft flashes a "
                 "second, a fainter grain")
        ->group(kWatching);
    bool overlay = false;
    app.add_flag("--overlay", overlay, "Show the overlay from the start (F1 toggles it)")
        ->group(kWatching);
    auto* avOffsetOption =
        app.add_option("--av-offset", avOffsetMs,
                       "Show the music's accents MS milliseconds later (negative: earlier), for "
                       "sound outputs that do not report their latency")
            ->group(kWatching);
    rules.add(avOffsetOption, "MS", "whole milliseconds from -1000 to 1000", wholeIn(-1000, 1000));

    auto* startOption =
        app.add_option("--start", options.startTime, "Begin at this demo time")->group(kStudying);
    rules.add(startOption, "SECONDS", "seconds from 0 to " + endText, secondsOfScore());
    double until = canopy::score::kEndAfter;
    auto* untilOption =
        app.add_option("--until", until,
                       "End at this demo time, as at the score's end (a recording: its last "
                       "frame is the last one before it)")
            ->group(kStudying);
    rules.add(untilOption, "SECONDS", "seconds from 0 to " + endText, secondsOfScore());
    std::string loop;
    auto* loopOption =
        app.add_option("--loop", loop,
                       "Play the passage from A to B seconds over and over (each pass starts "
                       "the score afresh at A)")
            ->group(kStudying);
    double loopFrom = 0.0, loopTo = 0.0;
    rules.add(loopOption, "A:B", "A:B seconds with 0 <= A < B <= " + endText,
              [](const std::string& text) {
                  double a = 0.0, b = 0.0;
                  return parseLoop(text, a, b);
              });
    loopOption->excludes(startOption);
    loopOption->excludes(untilOption);
    auto* seedOption = app.add_option("--seed", options.seed,
                                      "Seed the random generator with N instead of the clock, "
                                      "to repeat a run (every run prints its seed at the end)")
                           ->group(kStudying);
    rules.add(seedOption, "N", "a whole number from 0 to 4294967295", wholeIn(0, 4294967295LL));
    std::string shots;
    auto* shotsOption =
        app.add_option("--shots", shots,
                       "Folder for F12 screenshots (default: the folder canopy was started from)")
            ->group(kStudying);
    rules.add(shotsOption, "DIR", "an existing folder", existingFolder());
    bool watch = false;
    app.add_flag("--watch", watch,
                 "Read each data file and the music again as soon as it is saved, at the same "
                 "moment of the score (F5 reads them all)")
        ->group(kData);

    // --size and --until, shared with watching, fill record.size and options.until below.
    RecordCommand record;
    RecordOptions& ro = record.options;
    auto* recordOption =
        app.add_option("--record", ro.file,
                       "Record to FILE (.mp4, .mkv, or numbered PNGs like frame%05d.png) "
                       "with no window and no sound device");
    app.add_option("--fps", ro.fps, "Frames per second of the recording (1..240, default 60)")
        ->needs(recordOption);
    app.add_option("--crf", ro.crf, "H.264 quality of the recording, 0..51 (default 18)")
        ->needs(recordOption);
    app.add_option("--preset", ro.preset,
                   "x264 preset of the recording, ultrafast (the default) to veryslow: "
                   "slower ones give smaller files")
        ->needs(recordOption);
    app.add_flag("--overwrite", ro.overwrite, "Replace an existing recording")->needs(recordOption);
    app.add_flag("--quiet", ro.quiet, "Print only errors while recording")->needs(recordOption);
    for (const char* name : {"--record", "--fps", "--crf", "--preset", "--overwrite", "--quiet"})
        app.get_option(name)->group(kRecording);
    rules.add(app.get_option("--record"), "FILE", "a .mp4, .mkv or numbered .png file name");
    rules.add(app.get_option("--fps"), "N", "whole frames a second from 1 to 240", anyWhole());
    rules.add(app.get_option("--crf"), "Q", "a whole number from 0 to 51", anyWhole());
    rules.add(app.get_option("--preset"), "NAME", "one of x264's presets, ultrafast to placebo");

    auto* dirOption =
        app.add_option("--dir", dir, "Folder holding data/ and the music")->group(kData);
    rules.add(dirOption, "DIR", "an existing folder", existingFolder());
    std::string music;
    auto* musicOption =
        app.add_option("--music", music,
                       "Play the score to this MP3 instead of the soundtrack (the accents "
                       "follow it)")
            ->group(kData);
    rules.add(musicOption, "FILE", "an existing file", existingFile());

    app.set_help_flag("--help", "Print this help and exit")->group("Help");
    app.set_version_flag("--version", std::string("canopy ") + canopy::kVersionText)->group("Help");
    app.footer(keyHelp());
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(rules.describe(e, app));
    }
    options.seeded = app.count("--seed") > 0;
    record.requested = recordOption->count() > 0;
    canopy::setAudioVisualOffset(avOffsetMs / 1000.0);
    record.size = size;
    record.options.until = until;
    // A recording says so in its own words (prepareRecording).
    if (!record.requested && untilOption->count() > 0 && !(until > options.startTime))
        return usageError("--until " + untilOption->as<std::string>() +
                          ": wants a time after --start (" + startOption->as<std::string>() + ")");
    if (record.requested) {
        if (monitorOption->count() > 0)
            return usageError("--monitor is for watching; a recording has no screen");
        if (!loop.empty())
            return usageError("--loop is for watching; a recording runs once");
        if (int status = prepareRecording(record, options))
            return status;
    }

    if (!loop.empty())
        parseLoop(loop, loopFrom, loopTo); // checked by its rule
    if (watch && record.requested)
        return usageError("--watch is for watching; a recording reads its files once");
    if (!record.requested && !size.empty()) {
        if (!parseSize(size, display.windowWidth, display.windowHeight))
            return usageError("--size " + size + ": wants a size such as 1000x750");
        if (!sizeInRange(display.windowWidth, display.windowHeight))
            return usageError("--size " + size + ": wants a size from " +
                              std::to_string(kMinSizeWidth) + "x" + std::to_string(kMinSizeHeight) +
                              " to " + std::to_string(kMaxSizeWidth) + "x" +
                              std::to_string(kMaxSizeHeight));
        display.windowed = true; // F11 takes it to full screen
    }
    if (!record.requested && monitorOption->count() > 0) {
        int monitors = countMonitors();
        if (monitors > 0 && display.monitor >= monitors)
            return usageError("--monitor " + std::to_string(display.monitor) +
                              ": there are monitors 0 to " + std::to_string(monitors - 1));
    }

    // Names given on the command line are taken from where the program was started,
    // before it moves into the data folder.
    std::error_code ec;
    std::filesystem::path startFolder = std::filesystem::current_path(ec);
    std::filesystem::path folder = std::filesystem::absolute(canopy::findDataFolder(dir), ec);
    std::string shotsFolder =
        shots.empty() ? startFolder.string() : std::filesystem::absolute(shots, ec).string();
    if (!shots.empty() && folderInsideData(shotsFolder, folder.string()))
        return usageError("--shots " + shots + ": screenshots never go into the data folder");
    if (!music.empty())
        music = std::filesystem::absolute(music, ec).string();

    if (chdir(folder.c_str()) != 0) {
        canopy::report("cannot enter the data folder \"%s\"", folder.c_str());
        return 1;
    }
    setShotFolders(shotsFolder, folder.string());
    showOverlay(overlay);
    if (!loop.empty()) {
        setDemoLoop(loopFrom, loopTo);
        options.startTime = loopFrom;
    }
    setDemoUntil(until);
    if (!music.empty())
        setMusicFile(music); // the recording reads it there too
    if (record.requested)
        return runRecording(record);

    // Saves made while it loads are read again on the first frame.
    if (watch)
        watchDataFiles();
    // A music file that will not play, chosen or not, is named by startMusic.
    if (!initDemo(options))
        return 1;
    // Once the window is open (no warning for a run that never shows a frame),
    // before the first frame.
    if (!options.safe)
        canopy::report("the presentation flashes (whole-picture inversions, several a second "
                       "at times); --safe softens it");
    frameLoop();
    shutdownDemo();
    // The seed last, where it is easy to find, so a run someone liked can be repeated.
    canopy::report("seed %u", static_cast<unsigned>(canopy::scoreState.start.seed));
    return 0;
}

} // namespace canopy
