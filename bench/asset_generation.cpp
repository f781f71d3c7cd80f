// How long canopy-assets takes to make the whole stand-in data set, music
// encoding and analysis included (the build runs it on every fresh build; the
// target is under 20 s on the 2-core development machine). Runs the built
// generator next to this program into a scratch folder and prints wall time,
// CPU time and peak memory. Usage: bench_asset_generation [RUNS]
#include "bench_common.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (canopy_bench::askedForHelp(
            argc, argv,
            "usage: bench_asset_generation [RUNS]\n"
            "Times canopy-assets (beside this program) making the whole stand-in data set, RUNS "
            "times (1), into a folder under TMPDIR; prints wall time against its target, CPU "
            "time and peak memory.\n"))
        return 0;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    const std::string generator = (self.parent_path() / "canopy-assets").string();
    const canopy_bench::ScratchFolder scratch("bench_asset_generation");
    if (scratch.path().empty()) {
        std::fprintf(stderr, "bench_asset_generation: cannot make a folder under TMPDIR\n");
        return 1;
    }
    const std::string out = scratch.path() + "/data";
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl(generator.c_str(), generator.c_str(), out.c_str(), "--quiet", "--overwrite",
                  static_cast<char*>(nullptr));
            std::perror(generator.c_str());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
            std::perror("bench_asset_generation");
            return 1;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
                           usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
        std::printf("run %d: exit %d, wall %.2f s (target < 20 s), cpu %.2f s, peak %.0f MB\n",
                    i + 1, WIFEXITED(status) ? WEXITSTATUS(status) : -1, wall, cpu,
                    usage.ru_maxrss / 1024.0);
    }
    return 0;
}
