// The presentation's command line: parses the options, picks the folder that
// holds data/ and the music, and runs the shell.
#pragma once

namespace canopy {

// The whole program: options, then initDemo, frameLoop, shutdownDemo. Returns
// the exit status (2 for a bad command line).
int runDemo(int argc, char** argv);

} // namespace canopy
