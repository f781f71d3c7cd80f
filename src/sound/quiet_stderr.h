// The audio libraries print their own diagnostics (ALSA lists every device it
// fails to open, libpulse warns of a missing home or runtime folder); standard
// error carries only ours. Needs POSIX file descriptors.
#pragma once

namespace canopy {

// For its lifetime, file descriptor 2 points at /dev/null (process-wide: only
// around a library's open or close, on the main thread).
class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1; // the real standard error, or -1
};

} // namespace canopy
