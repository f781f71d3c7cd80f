// bench_reload: what reading a data file again costs while the score runs. In a
// hidden 800 x 600 window, the real score on a data folder is drawn in two
// phases (the main sequence and the credits), frame by frame at 60 fps through
// the score's offline loop with a scripted spectrum;
// beside each phase's median frame it prints, for each kind of file, the reload
// alone and the frame that carries it (reload, draw and glFinish), each the
// median and the worst of many reloads, and the worst as a multiple of the median.
#include "driver/score/offline_frames.h"
#include "driver/score/reload_data.h"
#include "driver/score/score.h"
#include "facts/data_files.h"
#include "facts/picture.h"
#include "graphics/texture.h"
#include "scripted_accents.h"

#include <CLI/CLI.hpp>
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One frame of the score, with `before` run at the frame boundary; returns the
// milliseconds of the whole.
template <class Before> double frame(canopy::OfflineScore& score, long& n, Before&& before) {
    const Clock::time_point begin = Clock::now();
    before();
    score.draw(n++);
    glFinish();
    return msSince(begin);
}

struct Row {
    const char* kind;
    const char* file;
    bool picture = false;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Prints what reading each kind of data file again costs beside the frame",
                 "bench_reload"};
    std::string dir = ".";
    int frames = 120;
    int reloads = 40;
    app.add_option("--dir", dir, "Folder holding data/ and the music")
        ->check(CLI::ExistingDirectory);
    app.add_option("--frames", frames, "Frames timed for each phase's median")
        ->check(CLI::Range(10, 100000));
    app.add_option("--reloads", reloads, "Reloads timed for each file")
        ->check(CLI::Range(3, 100000));
    CLI11_PARSE(app, argc, argv);
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "bench_reload: cannot enter \"%s\"\n", dir.c_str());
        return 1;
    }
    if (!glfwInit()) {
        std::fprintf(stderr, "bench_reload: no display (run under xvfb-run)\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    using namespace canopy::picture;
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "bench_reload", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "bench_reload: cannot open a window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glViewport(0, 0, kWidth, kHeight);
    glfwSwapInterval(0);

    // The curve loader's lines go to standard output; the figures follow them.
    std::fflush(stdout);
    const std::vector<float> noMusic;

    struct Phase {
        const char* name;
        double at; // demo seconds
        std::vector<Row> rows;
    };
    const Phase phases[] = {
        {"main sequence",
         40.0,
         {{"picture (tree)", canopy::files::kTree1, true},
          {"picture (sprite)", canopy::files::kAmbientImage, true},
          {"picture (disc)", canopy::files::kCircleImage, true},
          {"font picture", canopy::files::kFontImage, true},
          {"font widths", canopy::files::kFontMetrics},
          {"curve (ambient)", canopy::files::kAmbientMove},
          {"curve (discs)", canopy::files::kCircleBlend}}},
        {"credits",
         170.0,
         {{"picture (credits)", canopy::files::kCreditsImage, true},
          {"model", canopy::files::kCreditsModel}}},
    };

    std::vector<std::string> lines;
    char line[256];
    std::snprintf(line, sizeof line, "%-14s %-18s %-30s %8s %8s %9s %9s %9s %8s %8s", "phase",
                  "kind", "file", "frame ms", "worst/md", "decode ms", "reload ms", "worst ms",
                  "frame+rl", "worst/md");
    lines.push_back(line);
    for (const Phase& phase : phases) {
        canopy::OfflineSpan span;
        span.start = phase.at;
        span.seed = 1;
        canopy::OfflineScore score(span, noMusic,
                                   std::make_shared<canopy_bench::ScriptedAccents>());
        long n = 0;
        auto frame = [&](auto&& before) { return ::frame(score, n, before); };
        for (int i = 0; i < 30; ++i) // settled: shaders compiled, effects running
            frame([] {});
        std::vector<double> plain;
        for (int i = 0; i < frames; ++i)
            plain.push_back(frame([] {}));
        const double frameMedian = median(plain);
        const double plainWorst = *std::max_element(plain.begin(), plain.end()) / frameMedian;
        for (const Row& row : phase.rows) {
            std::vector<double> reloadMs, withReload, decodeMs;
            for (int i = 0; i < reloads; ++i) {
                if (row.picture) {
                    // The reader alone, for the share of a picture's reload that is decoding.
                    int w = 0, h = 0, c = 0;
                    const Clock::time_point begin = Clock::now();
                    delete[] Texture::load(row.file, &w, &h, &c);
                    decodeMs.push_back(msSince(begin));
                }
                double reloadAlone = 0;
                withReload.push_back(frame([&] {
                    const Clock::time_point begin = Clock::now();
                    canopy::reloadScoreFile(row.file, phase.at);
                    reloadAlone = msSince(begin);
                }));
                reloadMs.push_back(reloadAlone);
                frame([] {}); // an ordinary frame between two reloads
            }
            const double worst = *std::max_element(withReload.begin(), withReload.end());
            char decode[16] = "-";
            if (row.picture)
                std::snprintf(decode, sizeof decode, "%.2f", median(decodeMs));
            std::snprintf(line, sizeof line,
                          "%-14s %-18s %-30s %8.2f %8.2f %9s %9.2f %9.2f %9.2f %8.2f", phase.name,
                          row.kind, row.file, frameMedian, plainWorst, decode, median(reloadMs),
                          *std::max_element(reloadMs.begin(), reloadMs.end()), median(withReload),
                          worst / frameMedian);
            lines.push_back(line);
        }
    }
    std::fflush(stdout);
    std::printf("\nbench_reload: %d frames for each median, %d reloads of each file, 800 x 600\n",
                frames, reloads);
    for (const std::string& l : lines)
        std::printf("%s\n", l.c_str());
    std::printf("frame ms: the phase's median frame, and its worst over the median (the noise of "
                "an ordinary frame);\ndecode ms: the picture reader alone (median); reload ms: "
                "the whole reload (median), worst ms its worst;\nframe+rl: the frame carrying a "
                "reload (median), and its worst over the phase's median\n");
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
