// bench_soak: loads, steps and releases the whole score offline, again and again in
// one process, and prints the resident memory after each pass. A pass is the
// score's offline loop on the data folder: the load, every frame from 0 s to the
// end with the soundtrack's spectrum (a scripted one when the music is missing),
// then the release. After the first pass (which warms the allocator,
// Mesa's caches and the shader compiler) resident memory must stay where it is.
// Resident memory is read after malloc_trim: glibc keeps freed texture storage in
// its heap for a while, which would read as growth that is no leak. The verdict
// takes the median of the steps between passes after the first, so a one-time
// step, or a pass that ends while Mesa still holds a few frames' buffers, does
// not count as growth.
// Needs a display (run under xvfb-run).
#include "audio/audio_analysis.h"
#include "driver/score/offline_frames.h"
#include "driver/score/score.h"
#include "facts/data_files.h"
#include "facts/picture.h"
#include "scripted_accents.h"

#include <CLI/CLI.hpp>
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<float> mono; // the soundtrack's mono mix at 44100 Hz, empty if scripted

// Resident memory in KiB, from /proc/self/statm.
long residentKiB() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One pass: load, every frame to the end, release. Returns the frames drawn.
long runPass(GLFWwindow* window, int fps, std::uint32_t seed) {
    long frames = 0;
    {
        canopy::OfflineSpan span;
        span.fps = fps;
        span.seed = seed;
        std::shared_ptr<canopy::SpectrumSource> scripted;
        if (mono.empty())
            scripted = std::make_shared<canopy_bench::ScriptedAccents>();
        canopy::OfflineScore score(span, mono, scripted);
        for (; frames < score.frames(); ++frames) {
            score.draw(frames);
            glfwSwapBuffers(window);
            glfwPollEvents();
        }
        glFinish();
    }
    canopy::resetScore(); // nothing of this pass is left behind
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Loads, runs and releases the whole score repeatedly and prints resident memory",
                 "bench_soak"};
    std::string dir = ".";
    int passes = 10;
    int fps = 30;
    std::uint32_t seed = 1;
    app.add_option("--dir", dir, "Folder holding data/ and the music")
        ->check(CLI::ExistingDirectory);
    app.add_option("--passes", passes, "Passes through the score")->check(CLI::Range(2, 1000));
    app.add_option("--fps", fps, "Frames per second")->check(CLI::Range(1, 1000));
    app.add_option("--seed", seed, "Seed of the random generator, the same for every pass");
    CLI11_PARSE(app, argc, argv);

    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "bench_soak: cannot enter \"%s\"\n", dir.c_str());
        return 1;
    }
    std::string source = "scripted";
    std::string error;
    if (std::filesystem::exists(canopy::files::kMusic) &&
        canopy::decodeMonoMix(canopy::files::kMusic, mono, error))
        source = std::string(canopy::files::kMusic) + ", decoded";
    else if (!error.empty())
        std::fprintf(stderr, "bench_soak: %s; using the scripted spectrum\n", error.c_str());

    if (!glfwInit()) {
        std::fprintf(stderr, "bench_soak: no display (run under xvfb-run)\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    using namespace canopy::picture;
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "bench_soak", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "bench_soak: cannot open a window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glViewport(0, 0, kWidth, kHeight);
    glfwSwapInterval(0);

    std::printf("bench_soak: %d passes of the whole score at %d fps, seed %u, spectrum: %s\n",
                passes, fps, seed, source.c_str());
    std::printf("%5s %8s %9s %13s %13s\n", "pass", "frames", "seconds", "resident KiB",
                "malloc KiB");
    std::printf("%5s %8s %9s %13ld\n", "start", "", "", residentKiB());
    std::vector<long> residents;
    for (int pass = 1; pass <= passes; ++pass) {
        const auto begin = std::chrono::steady_clock::now();
        const long frames = runPass(window, fps, seed);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        malloc_trim(0);
        const long resident = residentKiB();
        residents.push_back(resident);
        const struct mallinfo2 heap = mallinfo2();
        std::printf("%5d %8ld %9.1f %13ld %13zu\n", pass, frames, seconds, resident,
                    (heap.uordblks + heap.hblkhd) / 1024);
        std::fflush(stdout);
    }
    // Judged on the steps from one pass to the next after the first: a leak adds to
    // every pass, a one-time step (a cache Mesa fills once) to a single one, so the
    // median step times the passes is the growth the run shows.
    constexpr long kToleranceKiB = 1024; // over the passes after the first
    std::vector<long> steps;
    for (std::size_t i = 1; i < residents.size(); ++i)
        steps.push_back(residents[i] - residents[i - 1]);
    const auto largest = std::max_element(steps.begin(), steps.end());
    const long largestStep = *largest;
    const long largestAt = static_cast<long>(largest - steps.begin()) + 2;
    std::vector<long> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const long median = sorted[sorted.size() / 2];
    const long growth = median * static_cast<long>(steps.size());
    std::printf("after pass 1: %ld KiB; after pass %d: %ld KiB; step per pass after the first: "
                "median %+ld KiB, largest %+ld KiB (into pass %ld)\n",
                residents.front(), passes, residents.back(), median, largestStep, largestAt);
    std::printf("steady growth over passes 2..%d: %+ld KiB (target <= %ld KiB): %s\n", passes,
                growth, kToleranceKiB, growth <= kToleranceKiB ? "steady" : "GROWS");

    glfwDestroyWindow(window);
    glfwTerminate();
    return growth <= kToleranceKiB ? 0 : 1;
}
