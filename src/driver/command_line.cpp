// The command line of the presentation: options, the data folder, then the
// shell, or the recording with --record. Needs CLI11 and the shell.
#include "driver/command_line.h"

#include "driver/live/display.h"
#include "driver/live/keys.h"
#include "driver/live/overlay.h"
#include "driver/live/reload.h"
#include "driver/live/screenshot.h"
#include "driver/live/shell.h"
#include "driver/live/transport.h"
#include "driver/record_command.h"
#include "driver/score/music.h"
#include "facts/score.h"
#include "platform/report.h"
#include "sound/sound_system.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace canopy {

namespace {

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool hasDataFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir / "data", ec);
}

// The folder that holds data/ and the music: --dir, else the working directory,
// else the executable's own folder.
std::filesystem::path chooseDataFolder(const std::string& dirOption) {
    // A folder named with --dir is taken without looking for data/ in it, so a wrong one is not
    // quietly replaced by another.
    if (!dirOption.empty())
        return dirOption;
    if (hasDataFolder("."))
        return ".";
    // The link resolves to the running executable on Linux. If it cannot be read, the choice falls
    // through to the working directory, even though that has no data/.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && hasDataFolder(exe.parent_path()))
        return exe.parent_path();
    return ".";
}

// A usage error found after parsing: the line, the usage, status 2.
int usageError(const CLI::App& app, const std::string& message) {
    // The message can hold typed text, so it goes in as an argument: a % in it is printed, not
    // read as a format.
    canopy::report("%s", message.c_str());
    std::fputs(app.help().c_str(), stderr);
    return 2;
}

} // namespace

// Parses, checks, resolves paths, changes directory, then records or plays. Usage mistakes return
// 2 and failures to enter the folder or start return 1; a recording returns its own status.
int runDemo(int argc, char** argv) {
    CLI::App app{"Canopy: a real-time audiovisual presentation", "canopy"};
    ShellOptions options;
    std::string dir;
    int avOffsetMs = 0;
    // A reference, so parsed display options land directly in the struct that initDemo receives.
    DisplayOptions& display = options.display;
    app.add_flag("--windowed", display.windowed, "Run in a window instead of full screen");
    // The option is kept so that count() can tell an explicit --monitor 0 from none given.
    auto* monitorOption =
        app.add_option("--monitor", display.monitor,
                       "Full screen on monitor N (0 is the primary), at its current mode")
            ->type_name("N")
            ->check(CLI::NonNegativeNumber);
    // Kept as text because its reader depends on --record: prepareRecording for a recording, the
    // window checks below otherwise.
    std::string size;
    auto* sizeOption = app.add_option(
        "--size", size,
        "A window of WxH (F11 makes it full screen), or the recording's size; the 4:3 "
        "picture fits inside with black bars");
    sizeOption->type_name("WxH");
    app.add_flag("--pixelated", display.pixelated,
                 "Scale the 800x600 picture to the screen with nearest-pixel filtering");
    app.add_option("--start", options.startTime, "Begin at this demo time (seconds)")
        ->check(CLI::Range(0.0, 1.0e6));
    app.add_option("--seed", options.seed, "Seed the random generator with N instead of the clock");
    app.add_flag("--safe", options.safe,
                 "Photosensitivity guard: no full-screen inversion, at most two soft flashes a "
                 "second, a fainter grain");
    app.add_option("--dir", dir, "Folder holding data/ and the music")
        ->check(CLI::ExistingDirectory);
    std::string music;
    app.add_option("--music", music,
                   "Play the score to this MP3 instead of the soundtrack (the accents follow it)")
        ->check(CLI::ExistingFile);
    std::string loop;
    auto* loopOption =
        app.add_option("--loop", loop, "Play the passage from A to B seconds over and over (A:B)")
            ->type_name("A:B");
    // CLI11 looks the name up at once, so --start must already be declared. The two exclude each
    // other because a loop sets the start time itself.
    loopOption->excludes("--start");
    bool overlay = false;
    app.add_flag("--overlay", overlay, "Show the overlay from the start (F1 toggles it)");
    std::string shots;
    app.add_option("--shots", shots, "Folder for F12 screenshots (default: the working directory)")
        ->check(CLI::ExistingDirectory);
    bool watch = false;
    app.add_flag("--watch", watch,
                 "Read each data file and the music again as soon as it is saved, at the same "
                 "moment of the score (F5 reads them all)");
    app.footer(keyHelp());
    app.add_option("--av-offset", avOffsetMs,
                   "Show the music's accents MS milliseconds later (negative: earlier), for "
                   "sound outputs that do not report their latency")
        ->type_name("MS")
        ->check(CLI::Range(-1000, 1000));
    RecordCommand record;
    addRecordOptions(app, record);
    app.set_version_flag("--version", std::string("canopy ") + CANOPY_VERSION);
    try {
        // CLI11 reports help and version by throwing too. Both types derive from ParseError, so
        // their handlers must come before the general one, or --help would end with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Prints the parser's message; its own exit code is dropped so that every usage mistake
        // gives 2.
        app.exit(e);
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    // Counted rather than compared with zero, since 0 is a valid seed. It must be set before
    // prepareRecording copies it.
    options.seeded = app.count("--seed") > 0;
    // Milliseconds to seconds: -250 becomes -0.25. This comes before the branch, so it is set for
    // a recording as well.
    canopy::setAudioVisualOffset(avOffsetMs / 1000.0);
    record.size = size;
    if (recordRequested(record)) {
        if (monitorOption->count() > 0)
            return usageError(app, "--monitor is for watching; a recording has no screen");
        // Must run before chdir, because it makes the output name absolute. A nonzero status has
        // already been reported, so no usage text is added.
        if (int status = prepareRecording(record, options))
            return status;
    }

    // Both ends are kept for setDemoLoop further down. An empty --loop counts as not given.
    double loopFrom = 0.0, loopTo = 0.0;
    if (!loop.empty() && !parseLoop(loop, loopFrom, loopTo))
        return usageError(app, "--loop " + loop + ": wants A:B seconds with 0 <= A < B <= " +
                                   std::to_string(static_cast<int>(canopy::score::kEndAfter)));
    if (watch && recordRequested(record))
        return usageError(app, "--watch is for watching; a recording reads its files once");
    if (!loop.empty() && recordRequested(record))
        return usageError(app, "--loop is for watching; a recording runs once");
    if (!recordRequested(record) && !size.empty()) {
        // "1000x750" gives 1000 and 750; "1000x750px" fails because parseSize must use up the
        // whole text.
        if (!parseSize(size, display.windowWidth, display.windowHeight))
            return usageError(app, "--size \"" + size + "\" is not WIDTHxHEIGHT, such as 1000x750");
        if (!sizeInRange(display.windowWidth, display.windowHeight))
            return usageError(
                app, "--size " + size + " is outside " + std::to_string(kMinSizeWidth) + "x" +
                         std::to_string(kMinSizeHeight) + ".." + std::to_string(kMaxSizeWidth) +
                         "x" + std::to_string(kMaxSizeHeight));
        // A size implies a window, even without --windowed.
        display.windowed = true; // F11 takes it to full screen
    }
    if (!recordRequested(record) && monitorOption->count() > 0) {
        // With two monitors, --monitor 2 is refused and the message offers 0 to 1. A count of zero
        // or less skips the check.
        int monitors = countMonitors();
        if (monitors > 0 && display.monitor >= monitors)
            return usageError(app, "--monitor " + std::to_string(display.monitor) +
                                       ": there are monitors 0 to " + std::to_string(monitors - 1));
    }

    // Names given on the command line are taken from where the program was started,
    // before it moves into the data folder.
    std::error_code ec;
    // Read before chdir, as it is the screenshot folder when --shots is not given.
    std::filesystem::path startFolder = std::filesystem::current_path(ec);
    std::filesystem::path folder = std::filesystem::absolute(chooseDataFolder(dir), ec);
    std::string shotsFolder =
        shots.empty() ? startFolder.string() : std::filesystem::absolute(shots, ec).string();
    // Both paths are absolute by now, so they can be compared. Only a folder typed with --shots is
    // checked here.
    if (!shots.empty() && folderInsideData(shotsFolder, folder.string()))
        return usageError(app, "--shots " + shots + ": screenshots never go into the data folder");
    if (!music.empty())
        music = std::filesystem::absolute(music, ec).string();

    // From here on, relative paths resolve inside the data folder, so every typed name had to be
    // made absolute above.
    if (chdir(folder.c_str()) != 0) {
        canopy::report("cannot enter the data folder \"%s\"", folder.c_str());
        return 1;
    }
    setShotFolders(shotsFolder, folder.string());
    showOverlay(overlay);
    if (!loop.empty()) {
        // For 10:20 the first pass also begins at 10, not at the default start.
        setDemoLoop(loopFrom, loopTo);
        options.startTime = loopFrom;
    }
    if (!music.empty())
        setMusicFile(music); // the recording reads it there too
    // A recording leaves here, before the file watch, initDemo and the frame loop.
    if (recordRequested(record))
        return runRecording(record);

    // Saves made while it loads are read again on the first frame.
    if (watch)
        watchDataFiles();
    // A music file that will not play, chosen or not, is named by startMusic.
    if (!initDemo(options))
        return 1;
    // Reached only when initDemo succeeded; a failed start returns 1 without calling shutdownDemo.
    frameLoop();
    shutdownDemo();
    return 0;
}

} // namespace canopy
