// What recording costs: the busiest 10 s of the score (most accent and flash
// frames in the soundtrack), drawn offscreen with no output and then recorded to
// an MP4, at 60 and at 30 fps, side by side. Prints wall times, their ratio, the
// recording's speed against real time, the processor time of each run (the
// steadier figure when other work shares the machine), how near the recording
// comes to the machine's CPU limit (its processor time spread over the cores it
// may use, against its wall time) and the file's size, each beside its target.
// Runs in the staged data folder (CANOPY_BIN_DIR, else the program's own
// folder); needs EGL, no display.
#include "driver/record/record.h"
#include "audio/audio_analysis.h"
#include "bench_common.h"
#include "facts/cues.h"
#include "facts/data_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPassage = 10.0; // seconds of demo time measured

std::filesystem::path dataFolder() {
    if (const char* dir = std::getenv("CANOPY_BIN_DIR"))
        return dir;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// The start (whole seconds) of the 10 s of the main sequence whose frames at
// 30 fps most often cross the accent or the flash threshold.
double busiestStart(const std::vector<float>& mono) {
    using namespace canopy::score;
    const int fps = 30;
    const int seconds = static_cast<int>(kCreditsFrom - kPassage);
    std::vector<int> busyPerSecond(static_cast<size_t>(seconds + kPassage), 0);
    float bands[canopy::kSpectrumBands];
    for (int n = 0; n < static_cast<int>(busyPerSecond.size()) * fps; ++n) {
        canopy::spectrumAt(mono, std::lround(n * canopy::kAnalysisRate / double(fps)), bands);
        busyPerSecond[static_cast<size_t>(n / fps)] +=
            (bands[kAccent.band] > kAccent.level) + (bands[kHigh.band] > kHigh.level);
    }
    int best = 0, bestCount = -1;
    for (int s = 0; s <= seconds; ++s) {
        int count = 0;
        for (int k = 0; k < static_cast<int>(kPassage); ++k)
            count += busyPerSecond[static_cast<size_t>(s + k)];
        if (count > bestCount) {
            best = s;
            bestCount = count;
        }
    }
    return best;
}

constexpr double kMaxRatio = 1.25;    // recording / draw only
constexpr double kMinSpeed30 = 1.0;   // times real time, at 30 fps
constexpr double kMinCpuShare = 0.95; // of the CPU limit

int allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

double cpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage); // every thread: the renderer's, the writer's, the encoder's
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs a recording with standard output sent away (the curve loader prints its
// lines there on every load, between the figures); `cpu` gets the processor time
// it took on all threads.
canopy::RecordResult quietly(const canopy::RecordOptions& options, double& cpu) {
    const double cpuBefore = cpuSeconds();
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    canopy::RecordResult result = canopy::recordPresentation(options);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(sink);
    cpu = cpuSeconds() - cpuBefore;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (canopy_bench::askedForHelp(
            argc, argv,
            "usage: bench_record\n"
            "Records the busiest 10 s of the score at 60 and at 30 fps beside drawing it alone "
            "(EGL, no display), in the staged data folder (CANOPY_BIN_DIR, else this program's "
            "folder); prints the times, the share of the CPU limit and the sizes beside their "
            "targets. The films go in a folder under TMPDIR.\n"))
        return 0;
    std::filesystem::path folder = dataFolder();
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "bench_record: cannot enter %s\n", folder.c_str());
        return 1;
    }
    std::vector<float> mono;
    std::string error;
    if (!canopy::decodeMonoMix(canopy::files::kMusic, mono, error)) {
        std::fprintf(stderr, "bench_record: %s\n", error.c_str());
        return 1;
    }
    const double start = busiestStart(mono);
    const canopy_bench::ScratchFolder scratch("bench_record");
    if (scratch.path().empty()) {
        std::fprintf(stderr, "bench_record: cannot make a folder under TMPDIR\n");
        return 1;
    }
    const std::string out = scratch.path() + "/passage";
    const int cores = allowedCores();

    std::printf("passage %.0f..%.0f s of demo time, 800 x 600, H.264 CRF 18 + AAC\n", start,
                start + kPassage);
    {
        // One untimed pass first: Mesa compiles its code for each new GL state on
        // first use, which would otherwise count against whichever run comes first.
        canopy::RecordOptions warmUp;
        warmUp.fps = 30;
        warmUp.start = start;
        warmUp.until = start + kPassage;
        warmUp.seeded = true;
        warmUp.seed = 7;
        warmUp.quiet = true;
        double cpu = 0;
        quietly(warmUp, cpu);
    }
    std::printf("%d cores allowed; CPU limit = the recording's processor time / cores\n", cores);
    std::printf("%4s %7s %12s %12s %7s %15s %22s %14s %18s\n", "fps", "frames", "draw only",
                "recording", "ratio", "recording speed", "cpu: draw / recording", "of CPU limit",
                "file size");
    bool met = true;
    for (int fps : {60, 30}) {
        canopy::RecordOptions options;
        options.fps = fps;
        options.start = start;
        options.until = start + kPassage;
        options.seeded = true;
        options.seed = 7;
        options.quiet = true;
        double drawCpu = 0, recordCpu = 0;
        canopy::RecordResult drawOnly = quietly(options, drawCpu);
        options.file = out + "_" + std::to_string(fps) + ".mp4";
        options.overwrite = true;
        canopy::RecordResult recording = quietly(options, recordCpu);
        std::filesystem::remove(options.file);
        if (drawOnly.status != 0 || recording.status != 0) {
            std::fprintf(stderr, "bench_record: the %d fps run failed\n", fps);
            return 1;
        }
        const double megabytes = static_cast<double>(recording.bytes) / 1e6;
        const double ratio = recording.frameSeconds / drawOnly.frameSeconds;
        const double speed = kPassage / recording.frameSeconds;
        const double share = recordCpu / cores / recording.frameSeconds;
        std::printf("%4d %7ld %10.2f s %10.2f s %6.2fx %13.2fx rt %9.2f s / %6.2f s %13.2f "
                    "%5.1f MB %4.1f Mbit/s\n",
                    fps, recording.frames, drawOnly.frameSeconds, recording.frameSeconds, ratio,
                    speed, drawCpu, recordCpu, share, megabytes, megabytes * 8.0 / kPassage);
        std::printf("     targets: ratio <= %.2f %s", kMaxRatio, verdict(ratio <= kMaxRatio));
        met = met && ratio <= kMaxRatio;
        if (fps == 30) {
            std::printf("; speed >= %.2fx %s", kMinSpeed30, verdict(speed >= kMinSpeed30));
            met = met && speed >= kMinSpeed30;
        }
        std::printf("; CPU limit >= %.2f %s\n", kMinCpuShare, verdict(share >= kMinCpuShare));
        met = met && share >= kMinCpuShare;
    }
    std::printf("%s\n", met ? "every target met" : "a target MISSED");
    return 0;
}
