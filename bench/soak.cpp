// bench_soak: loads, steps and releases the whole score offline, again and again in
// one process, and prints the resident memory after each pass. A pass is loadDemo on
// the data folder, every frame from 0 s to the end at a fixed clock step with the
// soundtrack's spectrum (a scripted one when the music is missing), then
// releaseDemo. After the first pass (which warms the allocator,
// Mesa's caches and the shader compiler) resident memory must stay where it is.
// Resident memory is read after malloc_trim: glibc keeps freed texture storage in
// its heap for a while, which would read as growth that is no leak. The verdict
// takes the lowest of the last three passes, so a pass that ends while Mesa still
// holds a few frames' buffers does not count as growth either.
// Needs a display (run under xvfb-run).
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "driver/score/demo_time.h"
#include "facts/data_files.h"
#include "facts/picture.h"
#include "audio/audio_analysis.h"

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

constexpr double kDemoStart = 20.0; // clock seconds at demo time 0

std::vector<float> mono; // the soundtrack's mono mix at 44100 Hz, empty if scripted
float bands[canopy::kSpectrumBands] = {};

void updateSpectrum(float t) {
    if (!mono.empty()) {
        canopy::spectrumAt(mono, static_cast<long>(std::lround(t * canopy::kAnalysisRate)), bands);
        return;
    }
    // An accent every 1.3 s on band 67, one between on band 72, band 162 now and then.
    const float phase = std::fmod(t, 1.3f);
    std::fill(std::begin(bands), std::end(bands), 0.0f);
    bands[67] = phase < 0.1f ? 0.3f : 0.02f;
    bands[72] = (phase > 0.65f && phase < 0.75f) ? 0.2f : 0.01f;
    bands[162] = std::fmod(t, 3.7f) < 0.2f ? 0.3f : 0.05f;
}

const float* feedSpectrum() {
    return bands;
}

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
long runPass(GLFWwindow* window, double fps, std::uint32_t seed) {
    double clock = kDemoStart - 1.0; // the load "takes" a second
    canopy::ScoreStart start;
    start.seed = seed;
    start.seams.spectrum = feedSpectrum;
    start.seams.startMusic = [](const char*) { return false; };
    start.seams.clock = [&clock] { return clock; };
    canopy::startScore(start);
    long frames = 0;
    float dt = 1.0f;
    for (long frame = 0; running; ++frame) {
        const float t = static_cast<float>(frame / fps);
        clock = kDemoStart + t;
        updateSpectrum(t);
        runSchedule(t, dt);
        glfwSwapBuffers(window);
        glfwPollEvents();
        dt = static_cast<float>(1.0 / fps);
        ++frames;
    }
    glFinish();
    canopy::releaseDemo();
    canopy::resetScore(); // nothing of this pass, the seams above included, is left behind
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Loads, runs and releases the whole score repeatedly and prints resident memory",
                 "bench_soak"};
    std::string dir = ".";
    int passes = 10;
    double fps = 30;
    std::uint32_t seed = 1;
    app.add_option("--dir", dir, "Folder holding data/ and the music")
        ->check(CLI::ExistingDirectory);
    app.add_option("--passes", passes, "Passes through the score")->check(CLI::Range(2, 1000));
    app.add_option("--fps", fps, "Clock steps per second")->check(CLI::Range(1.0, 1000.0));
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

    std::printf("bench_soak: %d passes of the whole score at %.1f fps, seed %u, spectrum: %s\n",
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
    constexpr long kToleranceKiB = 1024;
    const long lastLowest =
        *std::min_element(residents.end() - std::min<long>(3, passes - 1), residents.end());
    const long growth = lastLowest - residents.front();
    std::printf("after pass 1: %ld KiB; lowest of the last passes: %ld KiB; growth %ld KiB: %s\n",
                residents.front(), lastLowest, growth,
                growth <= kToleranceKiB ? "steady" : "GROWS");

    glfwDestroyWindow(window);
    glfwTerminate();
    return growth <= kToleranceKiB ? 0 : 1;
}
