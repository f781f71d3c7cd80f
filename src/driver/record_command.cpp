// The recording's command-line options and the step from them to the recording.
#include "driver/record_command.h"

#include "driver/live/shell.h"
#include "platform/report.h"

#include <cstdio>
#include <filesystem>

namespace canopy {

// "WxH" with two whole numbers; false for anything else.
bool parseSize(const std::string& text, int& width, int& height) {
    unsigned w = 0, h = 0;
    char x = 0;
    int used = 0;
    // %n stores the characters read without counting as a conversion, so 3 means both numbers and
    // the separator were found. "1920x1080p" stops at 9 of 10 characters and is refused; the last
    // test catches signs and spaces, which %u would accept. Five digits at most keep both values
    // within int.
    if (std::sscanf(text.c_str(), "%5u%c%5u%n", &w, &x, &h, &used) != 3 || (x != 'x' && x != 'X') ||
        static_cast<size_t>(used) != text.size() || text.find_first_of("+- ") != std::string::npos)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// CLI11 keeps references to these fields and writes them while parsing, so `command` must stay in
// place until then. --record comes first because the others name it in needs(), which makes
// parsing fail when they are given without it.
void addRecordOptions(CLI::App& app, RecordCommand& command) {
    RecordOptions& o = command.options;
    command.record =
        app.add_option("--record", o.file,
                       "Record to FILE (.mp4, .mkv, or numbered PNGs like frame%05d.png) "
                       "with no window and no sound device");
    app.add_option("--fps", o.fps, "Frames per second of the recording (1..240, default 60)")
        ->needs(command.record);
    app.add_option("--crf", o.crf, "H.264 quality of the recording, 0..51 (default 18)")
        ->needs(command.record);
    app.add_option("--preset", o.preset,
                   "x264 preset of the recording, ultrafast (the default) to veryslow: "
                   "slower ones give smaller files")
        ->needs(command.record);
    app.add_flag("--overwrite", o.overwrite, "Replace an existing recording")
        ->needs(command.record);
    app.add_flag("--quiet", o.quiet, "Print only errors while recording")->needs(command.record);
}

// The pointer is null until addRecordOptions has run.
bool recordRequested(const RecordCommand& command) {
    return command.record && command.record->count() > 0;
}

int prepareRecording(RecordCommand& command, const ShellOptions& watching) {
    RecordOptions& o = command.options;
    // Copied before checkRecordOptions, which must see the final values.
    o.start = watching.startTime;
    o.seeded = watching.seeded;
    o.seed = watching.seed;
    o.safe = watching.safe;
    if (!command.size.empty() && !parseSize(command.size, o.width, o.height)) {
        canopy::report("--size \"%s\" is not WIDTHxHEIGHT, such as 1920x1080",
                       command.size.c_str());
        return kRecordBadInput;
    }
    if (int status = checkRecordOptions(o))
        return status;
    // The program moves into the data folder next: the name must not depend on it.
    std::error_code ec;
    // With an error code this does not throw; on failure the name stays as typed.
    std::filesystem::path absolute = std::filesystem::absolute(o.file, ec);
    if (!ec)
        o.file = absolute.string();
    return 0;
}

// Relies on prepareRecording having run: the start, seed, guard and typed size reach the options
// only there.
int runRecording(const RecordCommand& command) {
    return recordPresentation(command.options).status;
}

} // namespace canopy
