// bench_resolution [DIR]: what a film's size costs, drawn natively and scaled up,
// side by side in one run: at 800 x 600, 1280 x 960, 1920 x 1440 and 2880 x 2160,
// the score's frame time drawn offscreen with no output, the recording's speed to
// an MP4 (frames a second and against real time) and the file's size, for the
// picture drawn at the film's own size and for the 800 x 600 picture scaled up
// with Lanczos (--scale-up). DIR is the data folder (default CANOPY_BIN_DIR, else
// the program's own folder), for instance one written by canopy-assets --scale 4.
// Needs EGL, no display.
#include "bench_common.h"
#include "driver/record/record.h"
#include "driver/score/offline_frames.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr double kStart = 40.0;    // demo seconds: the main sequence, trees and beams
constexpr double kPassage = 4.0;   // seconds of demo time each run draws
constexpr int kFps = 30;           // frames a second
constexpr std::uint32_t kSeed = 7; // the same frames in every run

std::filesystem::path defaultFolder() {
    if (const char* dir = std::getenv("CANOPY_BIN_DIR"))
        return dir;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// A recording with standard output sent away (the curve loader prints its lines
// there on every load, between the figures).
canopy::RecordResult quietly(const canopy::RecordOptions& options) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    canopy::RecordResult result = canopy::recordPresentation(options);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(sink);
    return result;
}

canopy::RecordOptions passage(int width, int height, bool scaleUp) {
    canopy::RecordOptions o;
    o.fps = kFps;
    o.start = kStart;
    o.until = kStart + kPassage;
    o.seeded = true;
    o.seed = kSeed;
    o.width = width;
    o.height = height;
    o.scaleUp = scaleUp;
    o.quiet = true;
    o.overwrite = true;
    return o;
}

} // namespace

int main(int argc, char** argv) {
    if (canopy_bench::askedForHelp(
            argc, argv,
            "usage: bench_resolution [DIR]\n"
            "Frame time, recording speed and file size at 800 x 600, 1280 x 960, 1920 x 1440 "
            "and 2880 x 2160, drawn natively and scaled up, side by side (EGL, no display). "
            "DIR: the data folder (CANOPY_BIN_DIR, else this program's folder). The films go "
            "in a folder under TMPDIR.\n"))
        return 0;
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_resolution [DIR]\n");
        return 2;
    }
    const std::filesystem::path folder = argc == 2 ? argv[1] : defaultFolder();
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "bench_resolution: cannot enter %s\n", folder.c_str());
        return 1;
    }
    const canopy_bench::ScratchFolder scratch("bench_resolution");
    if (scratch.path().empty()) {
        std::fprintf(stderr, "bench_resolution: cannot make a folder under TMPDIR\n");
        return 1;
    }
    const std::string out = scratch.path() + "/passage.mp4";
    std::printf("bench_resolution: %.0f..%.0f s of demo time at %d fps (%ld frames), seed %u, "
                "H.264 CRF 18 ultrafast + AAC, data in %s\n",
                kStart, kStart + kPassage, kFps,
                canopy::offlineFrameCount(kStart, kStart + kPassage, kFps), kSeed, folder.c_str());
    // One untimed pass first: Mesa compiles its code for each new GL state on
    // first use, which would otherwise count against the first row.
    quietly(passage(800, 600, false));

    std::printf("%-11s %-9s %12s %14s %14s %10s %12s\n", "size", "picture", "frame time",
                "recording", "speed", "file", "bit rate");
    const int sizes[][2] = {{800, 600}, {1280, 960}, {1920, 1440}, {2880, 2160}};
    for (const auto& size : sizes) {
        for (bool scaleUp : {false, true}) {
            if (scaleUp && size[0] == 800)
                continue; // the same picture either way
            canopy::RecordOptions o = passage(size[0], size[1], scaleUp);
            const canopy::RecordResult drawn = quietly(o);
            o.file = out;
            const canopy::RecordResult recorded = quietly(o);
            std::filesystem::remove(out);
            if (drawn.status != 0 || recorded.status != 0 || recorded.frames == 0) {
                std::fprintf(stderr, "bench_resolution: the %dx%d run failed\n", size[0], size[1]);
                return 1;
            }
            const double megabytes = static_cast<double>(recorded.bytes) / 1e6;
            char name[24];
            std::snprintf(name, sizeof name, "%dx%d", size[0], size[1]);
            std::printf("%-11s %-9s %9.1f ms %11.1f fps %12.2fx rt %7.1f MB %7.1f Mbit/s\n", name,
                        scaleUp ? "scaled" : "native", 1000.0 * drawn.frameSeconds / drawn.frames,
                        recorded.frames / recorded.frameSeconds, kPassage / recorded.frameSeconds,
                        megabytes, megabytes * 8.0 / kPassage);
            std::fflush(stdout);
        }
    }
    return 0;
}
