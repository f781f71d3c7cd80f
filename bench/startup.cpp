// bench_startup: process start to the first frame on the screen, by part. Runs
// itself again as a child that links what canopy links and starts the live
// presentation exactly as canopy does (initDemo, then one drawFrame), timing the
// libraries (exec to main), the window, the textures, the warm-up, the music and
// the first frame; with Mesa's shader cache warm (one unmeasured run first) and
// cold (an empty cache each run), every cache folder under TMPDIR.
#include "driver/live/shell.h"
#include "driver/score/score_state.h"

#include <CLI/CLI.hpp>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTargetMs = 200.0; // warm cache, 2 cores

double monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

// The parts in the order they happen; a child writes "part ms" for each to file
// descriptor 3 (its standard output carries what the score prints).
constexpr int kResultFd = 3;
const std::vector<std::string> kParts = {"libraries", "window", "first texture", "textures",
                                         "warm-up",   "music",  "first frame"};

// [SECTION] Child: one start of the presentation

int runChild(double execNs) {
    std::FILE* results = fdopen(kResultFd, "w");
    if (!results)
        return 1;
    std::map<std::string, double> begun; // ns each part began at
    std::vector<std::string> order;
    auto begin = [&](const char* part) {
        begun[part] = monotonicNs();
        order.push_back(part);
    };
    const double mainNs = monotonicNs();
    std::fprintf(results, "libraries %.3f\n", (mainNs - execNs) / 1e6);
    begin("window");

    canopy::ShellOptions shell;
    shell.display.windowed = true;
    shell.seeded = true;
    shell.seed = 1;
    shell.score.loadStep = [&](const char* step) { begin(step); };
    if (!initDemo(shell))
        return 1;
    begin("first frame");
    drawFrame();
    glFinish();
    begin("end");
    // A frame more, for what the first one paid once.
    const double secondFrom = monotonicNs();
    drawFrame();
    glFinish();
    const double secondMs = (monotonicNs() - secondFrom) / 1e6;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const std::string& part = order[i];
        if (part == "loaded")
            continue; // initDemo's last steps after loadDemo go with the first frame
        const std::string& next =
            order[i + 1] == "loaded" && i + 2 < order.size() ? order[i + 2] : order[i + 1];
        std::fprintf(results, "%s %.3f\n", part.c_str(), (begun[next] - begun[part]) / 1e6);
    }
    std::fprintf(results, "second frame %.3f\n", secondMs);
    std::fclose(results);
    shutdownDemo();
    return 0;
}

// [SECTION] Parent: children in turn, the table

using Times = std::map<std::string, std::vector<double>>;

// Starts one child with its shader cache in `cache`; false when it failed.
bool timeOneStart(const std::string& self, const std::string& dir, const std::string& cache,
                  Times& times) {
    int out[2];
    if (pipe(out) != 0)
        return false;
    char execAt[64];
    std::snprintf(execAt, sizeof execAt, "%.0f", monotonicNs());
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], kResultFd);
        for (int end : out)
            if (end != kResultFd)
                close(end);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl(self.c_str(), self.c_str(), "--child", execAt, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    char part[64];
    double ms = 0;
    int offset = 0;
    const char* p = text.c_str();
    double total = 0;
    while (std::sscanf(p, " %63[a-z -] %lf%n", part, &ms, &offset) == 2) {
        std::string name = part;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        times[name].push_back(ms);
        if (name != "second frame")
            total += ms;
        p += offset;
    }
    times["total"].push_back(total);
    return true;
}

long allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

std::string figure(std::vector<double> values) {
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%6.1f (%.1f..%.1f)", values[values.size() / 2],
                  values.front(), values.back());
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child")
        return runChild(std::strtod(argv[2], nullptr));

    CLI::App app{"Times canopy's start, process start to the first frame, by part, with Mesa's "
                 "shader cache warm and cold (run under xvfb-run; caches go under TMPDIR)",
                 "bench_startup"};
    std::string dir = ".";
    int runs = 7;
    bool warmOnly = false;
    app.add_option("--dir", dir, "Folder holding data/ and the music")
        ->check(CLI::ExistingDirectory);
    app.add_option("--runs", runs, "Starts measured per cache state")->check(CLI::Range(1, 100));
    app.add_flag("--warm-only", warmOnly, "Leave out the cold-cache starts");
    CLI11_PARSE(app, argc, argv);

    std::error_code ec;
    const std::string self = std::filesystem::canonical("/proc/self/exe", ec).string();
    const std::string data = std::filesystem::absolute(dir, ec).string();
    std::string scratch =
        (std::filesystem::temp_directory_path(ec) / "bench_startup.XXXXXX").string();
    if (ec || !mkdtemp(scratch.data())) {
        std::fprintf(stderr, "bench_startup: cannot make a folder under TMPDIR\n");
        return 1;
    }

    Times warm, cold;
    bool ok = timeOneStart(self, data, scratch + "/warm", warm); // fills the warm cache
    warm.clear();
    for (int i = 0; ok && i < runs; ++i) {
        ok = timeOneStart(self, data, scratch + "/warm", warm);
        if (ok && !warmOnly)
            ok = timeOneStart(self, data, scratch + "/cold" + std::to_string(i), cold);
    }
    std::filesystem::remove_all(scratch, ec);
    if (!ok) {
        std::fprintf(stderr, "bench_startup: a start failed (run under xvfb-run, with --dir "
                             "naming the data folder)\n");
        return 1;
    }

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("process start to first frame: 800 x 600 window, %d runs each, LP_NUM_THREADS=%s, "
                "%ld cores allowed\n",
                runs, threads ? threads : "(unset)", allowedCores());
    std::printf("median (min..max) ms\n");
    std::printf("%-14s %-24s %-24s\n", "part", "warm shader cache", "cold shader cache");
    for (const std::string& part : kParts)
        std::printf("%-14s %-24s %-24s\n", part.c_str(), figure(warm[part]).c_str(),
                    figure(cold[part]).c_str());
    std::printf("%-14s %-24s %-24s  target warm < %.0f ms\n", "total",
                figure(warm["total"]).c_str(), figure(cold["total"]).c_str(), kTargetMs);
    std::printf("%-14s %-24s %-24s  (not in the total: a frame once started)\n", "second frame",
                figure(warm["second frame"]).c_str(), figure(cold["second frame"]).c_str());
    return 0;
}
