// A private Xvfb for as long as the object lives: for tests whose windows must
// not meet those of tests running beside them on the suite's server (full
// screen, the input focus), or that need a screen of another size.
#pragma once

#include <string>
#include <sys/types.h>

namespace canopy_test {

class PrivateXServer {
  public:
    // `screen` as Xvfb takes it, "WIDTHxHEIGHTxDEPTH".
    explicit PrivateXServer(const std::string& screen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N" once the server accepts connections, "" when it did not start.
    const std::string& display() const { return display_; }
    // The server's process, for a test that ends it part way.
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace canopy_test
