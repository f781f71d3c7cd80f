// canopy-assets stopped part way, by SIGKILL at many moments of its run and by the
// system in the middle of a write (a file-size limit): whatever it leaves under a
// file's final name is that file whole, byte for byte what a complete run writes;
// anything else is a temporary beside it. Neither way lets the program tidy up:
// only writing under a temporary name and renaming keeps this.
#include "facts/data_files.h"
#include "support/files.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace files = canopy::files;

using canopy_test::readFile;

namespace {

const std::vector<std::string> kOutputs = {
    files::kTree1,         files::kTree2,        files::kAmbientImage, files::kCircleImage,
    files::kGradientImage, files::kCreditsImage, files::kFontImage,    files::kFontMetrics,
    files::kAmbientMove,   files::kCircleBlend,  files::kCircleMove,   files::kCreditsModel,
    files::kMusic};

std::vector<std::string> generatorArgs(const std::string& dir) {
    // Eight seconds of music: long enough that the encoder's write is often caught.
    return {canopy_test::binDir() + "/canopy-assets", dir, "--music-seconds", "8", "--quiet"};
}

// Starts the generator on `dir` and kills it after `delay`, or, with `sizeLimit`
// (bytes), lets the system stop it at the first write that would make a file
// larger (SIGXFSZ). Returns whether it finished by itself.
bool runAndInterrupt(const std::string& dir, std::chrono::milliseconds delay,
                     rlim_t sizeLimit = RLIM_INFINITY) {
    std::vector<std::string> args = generatorArgs(dir);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const rlimit limit{sizeLimit, sizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + delay;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Every output under its final name must be the whole file; anything else a
// temporary beside it. Returns how many outputs are there.
int checkLeftovers(const std::string& dir, const std::map<std::string, std::string>& complete) {
    int present = 0;
    for (const auto& [name, bytes] : complete) {
        const std::string path = dir + "/" + name;
        if (!fs::exists(path))
            continue;
        ++present;
        EXPECT_TRUE(readFile(path) == bytes) << name << " is not the whole file";
    }
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        const std::string relative = fs::relative(entry.path(), dir).string();
        if (entry.is_directory() || complete.count(relative))
            continue;
        EXPECT_NE(relative.find(".tmp-"), std::string::npos) << relative;
    }
    return present;
}

} // namespace

TEST(InterruptedGenerator, LeavesEachFileWholeOrNotAtAllUnderItsName) {
    const std::string whole = canopy_test::tempDir("interrupted_whole");
    const canopy_test::ProgramResult r = canopy_test::runProgram(generatorArgs(whole));
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> complete;
    for (const std::string& name : kOutputs) {
        complete[name] = readFile(whole + "/" + name);
        ASSERT_FALSE(complete[name].empty()) << name;
    }

    // Killed at moments spread over the run.
    int caughtMidway = 0; // runs killed with some outputs written and some not
    for (int ms : {5, 10, 20, 40, 80, 120, 160, 240, 320, 480, 640, 960, 1400, 2000}) {
        SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
        const std::string dir = canopy_test::tempDir("interrupted_" + std::to_string(ms));
        const bool finished = runAndInterrupt(dir, std::chrono::milliseconds(ms));
        const int present = checkLeftovers(dir, complete);
        if (!finished && present > 0 && present < static_cast<int>(complete.size()))
            ++caughtMidway;
    }
    EXPECT_GT(caughtMidway, 0) << "no kill landed while the generator was writing";

    // Stopped by the system in the middle of writing the first output larger than
    // the limit: a file written in place would be left cut at exactly that size.
    for (rlim_t limit : {100u, 4000u, 40000u, 100000u}) {
        SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
        const std::string dir = canopy_test::tempDir("limited_" + std::to_string(limit));
        EXPECT_FALSE(runAndInterrupt(dir, std::chrono::seconds(60), limit));
        checkLeftovers(dir, complete);
    }
}
