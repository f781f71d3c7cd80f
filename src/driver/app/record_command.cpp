// The recording's command-line options and the step from them to the recording.
#include "driver/app/record_command.h"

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
    if (std::sscanf(text.c_str(), "%5u%c%5u%n", &w, &x, &h, &used) != 3 || (x != 'x' && x != 'X') ||
        static_cast<size_t>(used) != text.size() || text.find_first_of("+- ") != std::string::npos)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

int prepareRecording(RecordCommand& command, const ShellOptions& watching) {
    RecordOptions& o = command.options;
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
    std::filesystem::path absolute = std::filesystem::absolute(o.file, ec);
    if (!ec)
        o.file = absolute.string();
    return 0;
}

int runRecording(const RecordCommand& command) {
    return recordPresentation(command.options).status;
}

} // namespace canopy
