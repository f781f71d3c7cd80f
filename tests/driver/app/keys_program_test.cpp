// The keys on the real program: canopy in a window of a private X server,
// driven from outside with xdotool, observed through what it leaves: the
// screenshots' names (their demo times), the window's size, its exit and its last
// line. The server is its own because xdotool types into the focused window
// when its target has the focus, and a window another test opens on a shared
// server takes the focus from it between two presses.
#include "support/png_io.h"
#include "support/private_x_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using canopy_test::binDir;
using canopy_test::runProgram;

namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";

// canopy started in the background; killed if the test leaves it running.
class Background {
  public:
    Background(const std::vector<std::string>& argv, const std::string& errPath) {
        pid_ = fork();
        if (pid_ == 0) {
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int none = open("/dev/null", O_WRONLY);
            dup2(none, 1);
            dup2(err, 2);
            // No sound device: the silent output, on its steady clock.
            unsetenv("SDL_AUDIODRIVER");
            setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1);
            setenv("AUDIODEV", "/nonexistent", 1);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Background() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

    // The exit status within `seconds`, or -1.
    int waitExit(double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// xdotool on the test's own server (its DISPLAY is set for the test's scope).
std::string xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kXdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv).out;
}

// Waits up to `seconds` for `done`, polling.
template <class F> bool waitFor(double seconds, F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::string> pngsIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".png")
            names.push_back(e.path().filename().string());
    return names;
}

// Demo seconds in a screenshot's name, canopy-SSS.CC.png.
double shotTime(const std::string& name) {
    return std::atof(name.substr(7, 6).c_str());
}

std::string windowSize(const std::string& window) {
    std::string geometry = xdotool({"getwindowgeometry", "--shell", window});
    std::string w, h;
    std::istringstream in(geometry);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("WIDTH=", 0) == 0)
            w = line.substr(6);
        if (line.rfind("HEIGHT=", 0) == 0)
            h = line.substr(7);
    }
    return w + "x" + h;
}

} // namespace

TEST(ProgramKeys, StepsFullScreenDoubleClickAndQuitOnTheRealProgram) {
    if (access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    canopy_test::PrivateXServer server("800x600x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    canopy_test::ScopedEnv display("DISPLAY", server.display());
    const std::string shots = canopy_test::tempDir("program-keys");
    const std::string errPath = shots + "/err.txt";
    Background canopy({binDir() + "/canopy", "--size", "400x300", "--start", "20", "--seed", "5",
                       "--dir", binDir(), "--shots", shots},
                      errPath);
    std::string window;
    ASSERT_TRUE(waitFor(60, [&] {
        std::string found = xdotool({"search", "--pid", std::to_string(canopy.pid())});
        window = found.substr(0, found.find('\n'));
        return !window.empty();
    })) << "no window";
    auto keys = [&window](std::vector<std::string> names) {
        std::vector<std::string> args{"key", "--window", window};
        args.insert(args.end(), names.begin(), names.end());
        xdotool(args);
    };
    auto errText = [&errPath] {
        std::ifstream in(errPath);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto shot = [&](size_t count) {
        keys({"F12"});
        EXPECT_TRUE(waitFor(30, [&] { return pngsIn(shots).size() == count; }))
            << count << " shots expected; canopy said:\n"
            << errText();
    };

    // Paused, a shot; three steps forward, a shot; one back, a shot.
    keys({"space"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shot(1);
    keys({"period", "period", "period"});
    shot(2);
    keys({"comma"});
    shot(3);
    std::vector<std::string> names = pngsIn(shots);
    ASSERT_EQ(names.size(), 3u);
    std::sort(names.begin(), names.end());
    const double paused = shotTime(names[0]);
    EXPECT_GT(paused, 19.99);
    // Names hold centiseconds: 3/60 s and 2/60 s after the pause.
    EXPECT_NEAR(shotTime(names[2]) - paused, 3.0 / 60, 0.011) << names[2];
    EXPECT_NEAR(shotTime(names[1]) - paused, 2.0 / 60, 0.011) << names[1];

    // f: full screen on the 800 x 600 screen; a double-click: the window again.
    EXPECT_EQ(windowSize(window), "400x300");
    keys({"f"});
    EXPECT_TRUE(waitFor(30, [&] { return windowSize(window) == "800x600"; })) << windowSize(window);
    xdotool({"click", "--window", window, "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(waitFor(30, [&] { return windowSize(window) == "400x300"; })) << windowSize(window);

    // Speed and mute keys are taken without harm (their effect is tested in the
    // process); q ends the run, which names its seed last.
    keys({"bracketright", "bracketleft", "BackSpace", "m", "m", "q"});
    EXPECT_EQ(canopy.waitExit(60), 0);
    const std::string err = errText();
    const std::string seed = "canopy: seed 5\n";
    ASSERT_GE(err.size(), seed.size()) << err;
    EXPECT_EQ(err.substr(err.size() - seed.size()), seed) << err;
}
