// The recording's part of the canopy command line: --record FILE and the options
// that only make sense with it (the command line declares them). --start,
// --until and --seed are the live ones, shared.
#pragma once

#include "driver/record/record.h"

#include <string>

namespace canopy {

struct ShellOptions;

struct RecordCommand {
    RecordOptions options;
    std::string size;       // "WxH" as typed
    bool requested = false; // --record was given
};

// "WxH" with two whole numbers (also "WXH"); false for anything else.
bool parseSize(const std::string& text, int& width, int& height);

// After parsing, before the working directory changes: takes --start, --seed and
// --safe from the options shared with watching, checks everything, and makes the
// file name absolute. 0, or the exit status after one line on standard error.
int prepareRecording(RecordCommand& command, const ShellOptions& watching);

// Records (in the data folder); the exit status.
int runRecording(const RecordCommand& command);

} // namespace canopy
