// The private PulseAudio server: fork and exec of pulseaudio with a null sink and
// an anonymous native socket in the caller's folder, kept off the machine's bus.
#include "support/pulse_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace canopy_test {

PrivatePulseServer::PrivatePulseServer(const std::string& dir)
    : socket_(dir + "/native"), log_(dir + "/pulseaudio.log") {
    std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
    pid_ = fork();
    if (pid_ == 0) {
        int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
        setenv("PULSE_STATE_PATH", dir.c_str(), 1);
        // Keep it off any session bus of the machine.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        // No rewinds: a null sink that rewinds holds rendered sound outside the
        // streams' write index, and every timestamp read from its monitor comes
        // up to one sink block late.
        // No shared memory: its lock-free rings live inside libpulse, where a thread
        // sanitizer cannot see their ordering and reports races that are not there.
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
               "--disallow-exit", "--system=false", "--use-pid-file=no", "--disable-shm=yes", "-L",
               "module-null-sink norewinds=1", "-L", protocol.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once the socket exists, or give up after 10 s.
    for (int i = 0; i < 200 && pid_ > 0 && !std::filesystem::exists(socket_); ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PrivatePulseServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

bool PrivatePulseServer::running() const {
    return pid_ > 0 && std::filesystem::exists(socket_);
}

bool PrivatePulseServer::installed() {
    return std::system("command -v pulseaudio >/dev/null 2>&1") == 0;
}

} // namespace canopy_test
