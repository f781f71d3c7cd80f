// The audio libraries print their own diagnostics (ALSA lists every device it
// fails to open, libpulse warns of a missing home or runtime folder); standard
// error carries only ours. Needs POSIX file descriptors.
#pragma once

#include <string>

namespace canopy {

// For its lifetime, file descriptor 2 points at /dev/null, process-wide, around a
// library's open or close. The sound may open on a thread while the main thread
// loads, so several may live at once, on any threads: the first one quiets, the
// last one gives standard error back, and our own lines (platform/report.h) still
// reach the real standard error meanwhile.
class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

// Writes `line` whole to the real standard error, quieted or not (the reporter's
// one way out).
void writeStandardError(const std::string& line);

} // namespace canopy
