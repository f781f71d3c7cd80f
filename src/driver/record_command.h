// The recording's part of the canopy command line: --record FILE and the options
// that only make sense with it. --start, --until and --seed are the live ones,
// shared.
// Needs CLI11.
#pragma once

#include "driver/record/record.h"

#include <CLI/CLI.hpp>

#include <string>

namespace canopy {

struct ShellOptions;

struct RecordCommand {
    RecordOptions options;
    std::string size;              // "WxH" as typed
    CLI::Option* record = nullptr; // --record, to ask whether it was given
};

// Adds --record, --fps, --crf, --preset, --overwrite and --quiet to `app`. --size
// and --until, shared with watching, are the command line's; they fill `size` and
// options.until.
void addRecordOptions(CLI::App& app, RecordCommand& command);

// "WxH" with two whole numbers (also "WXH"); false for anything else.
bool parseSize(const std::string& text, int& width, int& height);

// True when the parsed command line asks for a recording.
bool recordRequested(const RecordCommand& command);

// After parsing, before the working directory changes: takes --start, --seed and
// --safe from the options shared with watching, checks everything, and makes the
// file name absolute. 0, or the exit status after one line on standard error.
int prepareRecording(RecordCommand& command, const ShellOptions& watching);

// Records (in the data folder); the exit status.
int runRecording(const RecordCommand& command);

} // namespace canopy
