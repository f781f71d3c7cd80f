// A private PulseAudio server with one null sink ("null", monitor "null.monitor",
// without rewinds so its monitor's timing holds), started in a folder of the
// caller's, so sound tests and benchmarks play through a real server on a machine
// without a sound card. Needs the pulseaudio program.
#pragma once

#include <string>
#include <sys/types.h>

namespace canopy_test {

// A pulseaudio process of our own, ended by its pid when the object goes.
class PrivatePulseServer {
  public:
    // Starts the server with its socket, log and state in `dir`; waits up to 10 s
    // for the socket.
    explicit PrivatePulseServer(const std::string& dir);
    ~PrivatePulseServer() { stop(); }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    bool running() const;
    std::string server() const { return "unix:" + socket_; } // for PULSE_SERVER
    std::string log() const { return log_; }
    void stop(); // ends the server now (SIGTERM, then waits for it)

    static bool installed(); // the pulseaudio program is on the PATH

  private:
    std::string socket_;
    std::string log_;
    pid_t pid_ = -1;
};

} // namespace canopy_test
