// The presentation's program: the command line read into Options
// (driver/app/options.h), then the live presentation or the recording.
#pragma once

namespace canopy {

struct Options;

// The whole program: parseCommandLine, then --help, --version, a bad command line
// (one line, the hint, status 2), runLive or runRecording. Returns the exit status.
int runDemo(int argc, char** argv);

// The live presentation with these options: the monitor checked, the data folder
// entered, the options handed to the live modules, then initDemo, frameLoop and
// shutdownDemo. The exit status.
int runLive(const Options& options);

// The recording (options.record set): the recording's own checks of its file,
// the data folder entered, then recordPresentation. The exit status.
int runRecording(const Options& options);

} // namespace canopy
