// The program: the command line read through the option table, then the live
// presentation or the recording, each applying the options to its modules in
// one place. Needs the shell, the recording and the data folder lookup.
#include "driver/app/command_line.h"

#include "driver/app/options.h"
#include "driver/live/display.h"
#include "driver/live/overlay.h"
#include "driver/live/reload.h"
#include "driver/live/screenshot.h"
#include "driver/live/shell.h"
#include "driver/live/transport.h"
#include "driver/record/record.h"
#include "driver/score/music.h"
#include "driver/score/score_state.h"
#include "facts/cues.h"
#include "facts/data_files.h"
#include "platform/data_folder.h"
#include "platform/report.h"
#include "platform/stop_signals.h"
#include "sound/sound_system.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace canopy {

namespace {

constexpr const char* kHelpHint = "Run canopy --help for the options.";

// A bad command line: one line naming what is wrong, the hint, status 2.
int usageError(const std::string& message) {
    canopy::report("%s", message.c_str());
    std::fprintf(stderr, "%s\n", kHelpHint);
    return 2;
}

// The folders a run works with, every name absolute, taken before the program
// moves into the data folder.
struct Folders {
    std::string data;
    std::string shots; // --shots, or the folder canopy was started from
    std::string music; // --music, or ""
};

// Finds the data folder and moves into it; 0, or the exit status after one line.
int enterDataFolder(const Options& options, Folders& folders) {
    std::error_code ec;
    const std::filesystem::path startFolder = std::filesystem::current_path(ec);
    const DataFolderChoice choice = canopy::findDataFolder(options.dir);
    // A folder without a single file of ours would play a black, silent show.
    if (choice.folder.empty() && !options.dir.empty()) {
        // "--dir ." is named as the folder it is, without a trailing "/.".
        std::filesystem::path shown = std::filesystem::absolute(options.dir, ec).lexically_normal();
        if (!shown.has_filename() && shown.has_parent_path() && shown != shown.root_path())
            shown = shown.parent_path();
        canopy::report("--dir %s: holds none of Canopy's files (neither its soundtrack \"%s\" "
                       "nor any file of data/ that canopy-data(5) lists)",
                       shown.c_str(), files::kMusic);
        return 1;
    }
    if (choice.folder.empty()) {
        canopy::report("no data folder: neither %s nor the program's own folders hold Canopy's "
                       "files (its soundtrack and data/); --dir names one",
                       startFolder.c_str());
        return 1;
    }
    const std::filesystem::path data = std::filesystem::absolute(choice.folder, ec);
    if (!choice.passedOver.empty())
        canopy::report("%s is not Canopy's (no soundtrack beside it, or none of the files "
                       "canopy-data(5) lists); using the data in %s",
                       (std::filesystem::absolute(choice.passedOver, ec) / files::kDataFolder)
                           .lexically_normal()
                           .c_str(),
                       data.c_str());
    folders.data = data.string();
    folders.shots = options.shots.empty() ? startFolder.string()
                                          : std::filesystem::absolute(options.shots, ec).string();
    if (!options.shots.empty() && folderInsideData(folders.shots, folders.data))
        return usageError("--shots " + options.shots +
                          ": screenshots never go into the data folder");
    if (!options.music.empty())
        folders.music = std::filesystem::absolute(options.music, ec).string();
    if (chdir(data.c_str()) != 0) {
        canopy::report("cannot enter the data folder \"%s\"", data.c_str());
        return 1;
    }
    return 0;
}

// The music module reads the trigger bands as the options ask.
void applyLevels(const Options& options) {
    setMusicLevels(adaptiveLevels(options) ? LevelsMode::Adaptive : LevelsMode::Fixed,
                   options.sensitivity.value_or(1.0));
}

} // namespace

int runLive(const Options& options) {
    if (options.monitor) {
        const int monitors = countMonitors();
        if (monitors > 0 && *options.monitor >= monitors)
            return usageError("--monitor " + std::to_string(*options.monitor) +
                              ": there are monitors 0 to " + std::to_string(monitors - 1));
    }
    Folders folders;
    if (int status = enterDataFolder(options, folders))
        return status;

    ShellOptions shell;
    DisplayOptions& display = shell.display;
    display.windowed = options.windowed;
    display.monitor = options.monitor.value_or(0);
    display.pixelated = options.pixelated;
    display.iconFile = canopy::findProgramIcon().string();
    display.native = options.native;
    if (options.size) {
        display.windowWidth = options.size->width;
        display.windowHeight = options.size->height;
        display.windowed = true; // F11 takes it to full screen
    }
    shell.startTime = options.loop ? options.loop->from : options.start;
    shell.seeded = options.seed.has_value();
    shell.seed = options.seed.value_or(0);
    shell.safe = options.safe;
    shell.vsync = options.vsync;

    canopy::setAudioVisualOffset(options.avOffset / 1000.0);
    setShotFolders(folders.shots, folders.data);
    showOverlay(options.overlay);
    if (options.loop)
        setDemoLoop(options.loop->from, options.loop->to);
    setDemoUntil(options.until.value_or(canopy::score::kEndAfter));
    if (!folders.music.empty())
        setMusicFile(folders.music);
    applyLevels(options);
    // Saves made while it loads are read again on the first frame.
    if (options.watch)
        watchDataFiles();

    // Caught from here on, so that one arriving while the data loads ends the run too.
    const canopy::StopSignals signals({SIGINT, SIGTERM, SIGHUP}, false, true);
    // A music file that will not play, chosen or not, is named by startMusic.
    if (!initDemo(shell))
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
    // Ended by a signal: the status says which, as for a recording.
    const int stoppedBy = canopy::StopSignals::caught();
    return stoppedBy ? 128 + stoppedBy : 0;
}

int runRecording(const Options& options) {
    RecordOptions record;
    record.file = options.record.value_or("");
    record.fps = options.fps;
    record.start = options.start;
    record.until = options.until.value_or(canopy::score::kEndAfter);
    record.seeded = options.seed.has_value();
    record.seed = options.seed.value_or(0);
    record.safe = options.safe;
    if (options.size) {
        record.width = options.size->width;
        record.height = options.size->height;
    }
    record.crf = options.crf;
    if (!options.preset.empty())
        record.preset = options.preset;
    record.overwrite = options.overwrite;
    record.scaleUp = options.scaleUp;
    record.quiet = options.quiet;
    if (options.part) {
        record.part = options.part->index;
        record.parts = options.part->count;
    }
    // The file's name, its folder and an existing file, before anything else.
    if (int status = checkRecordOptions(record))
        return status;
    // The program moves into the data folder next: the name must not depend on it.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(record.file, ec);
    if (!ec && !record.file.empty())
        record.file = absolute.string();

    Folders folders;
    if (int status = enterDataFolder(options, folders))
        return status;
    if (!folders.music.empty())
        setMusicFile(folders.music);
    applyLevels(options);
    return recordPresentation(record).status;
}

int runDemo(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.ask) {
    case CommandLine::Ask::Help:
    case CommandLine::Ask::Version:
        std::fputs(line.text.c_str(), stdout);
        return line.status;
    case CommandLine::Ask::Error:
        return usageError(line.text);
    case CommandLine::Ask::Run:
        break;
    }
    return line.options.record ? runRecording(line.options) : runLive(line.options);
}

} // namespace canopy
