// Writes past a size fail with EFBIG while it lives, as they do on a full disk
// (SIGXFSZ ignored, so the write returns the error instead of killing the test).
// Header only, for any test folder.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace canopy_test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved_) != 0)
            return;
        held_ = true;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (!held_)
            return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; } // the limit holds

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool held_ = false;   // saved_ holds the limit to give back
    bool active_ = false;
};

} // namespace canopy_test
