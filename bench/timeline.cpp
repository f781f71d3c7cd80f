// bench_timeline: renders the whole presentation at 800 x 600 in a hidden window
// through the score's offline loop (a fixed frame rate, the real loadDemo on a
// data folder and the stand-in soundtrack's spectrum at each frame's time, a
// scripted one when the music is missing),
// and prints per phase the frame rate, the worst frame and the share of frame
// time spent outside OpenGL; then beside the frame cost what the live overlay
// (F1) adds to a frame, and what the scale step onto windows of several sizes
// costs, linear and pixelated. Can also save chosen frames as PNGs. As the
// shell does, each frame is drawn into the 800 x 600 picture and scaled into
// the window (800 x 600 here: a copy of the same size).
//
// How the share outside GL is measured: a sampling profiler on the main thread.
// A timer fires every 200 us of wall-clock time and the signal lands on the main
// thread; the handler looks at the interrupted instruction address. Inside the
// program's own machine code (the score, the effects, the resource classes, all
// linked into this executable) the sample counts as ours; anywhere else (libGL,
// GLU, the Mesa driver, and the C library where the thread waits for the
// rasteriser threads in glFinish or the swap) it counts as GL. Only samples taken
// during a frame (runSchedule, glFinish, swap) count. Our own calls into the C
// library (the memcpy of the grain rebuild) land on the GL side; the rebuild is
// timed on its own at the end to show how small that is.
#define GL_GLEXT_PROTOTYPES 1 // the vertex buffer of the bare credits
#include "audio/audio_analysis.h"
#include "driver/live/display.h"
#include "driver/live/overlay.h"
#include "driver/score/offline_frames.h"
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "effects/credits.h"
#include "effects/noise.h"
#include "facts/cues.h"
#include "facts/data_files.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "scripted_accents.h"
#include "support/gl_context.h"

#include <CLI/CLI.hpp>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMusicFile = canopy::files::kMusic;
std::vector<float> mono; // the soundtrack's mono mix at 44100 Hz, empty if scripted

// [SECTION] Sampling profiler

// Address ranges of this program's executable code, read once from /proc/self/maps.
struct CodeRange {
    std::uintptr_t begin, end;
};
CodeRange ownCode[8];
int ownCodeCount = 0;

// Samples of the frame being drawn, by phase; phase -1 outside frames.
volatile std::sig_atomic_t currentPhase = -1;
volatile long samplesOurs[3];
volatile long samplesAll[3];

bool readOwnCode() {
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (ec || !maps)
        return false;
    char line[1024];
    while (std::fgets(line, sizeof line, maps) && ownCodeCount < 8) {
        unsigned long begin = 0, end = 0;
        char perms[8] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &begin, &end, perms, &pathAt) < 3)
            continue;
        std::string path = line + pathAt;
        while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
            path.pop_back();
        if (perms[2] == 'x' && path == exe)
            ownCode[ownCodeCount++] = {begin, end};
    }
    std::fclose(maps);
    return ownCodeCount > 0;
}

void onSample(int, siginfo_t*, void* context) {
    int phase = currentPhase;
    if (phase < 0)
        return;
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    auto pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    auto pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    std::uintptr_t pc = 0;
    (void)uc;
#endif
    samplesAll[phase] = samplesAll[phase] + 1;
    for (int i = 0; i < ownCodeCount; ++i)
        if (pc >= ownCode[i].begin && pc < ownCode[i].end) {
            samplesOurs[phase] = samplesOurs[phase] + 1;
            break;
        }
}

// Starts a 200 us wall-clock timer whose signal goes to the calling thread.
bool startSampling() {
    if (!readOwnCode())
        return false;
    struct sigaction action = {};
    action.sa_sigaction = onSample;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0)
        return false;
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
        return false;
    itimerspec period = {{0, 200000}, {0, 200000}};
    return timer_settime(timer, 0, &period, nullptr) == 0;
}

struct Phase {
    explicit Phase(const char* phaseName) : name(phaseName) {}
    const char* name;
    int frames = 0;
    double total = 0;          // seconds of whole frames
    double worst = 0;          // seconds, the run's very first frame left out
    float worstAt = 0;         // demo time of the worst frame
    std::vector<double> times; // seconds of each frame, the run's first left out

    double median() {
        if (times.empty())
            return 0;
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }
};

// CPU time of the whole process, every thread (the rasteriser's included): what
// a piece of drawing costs in work, whatever else the machine runs meanwhile.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// [SECTION] The overlay's cost

struct OverlayCost {
    double cpu = 0;  // CPU seconds, every thread
    double wall = 0; // seconds
};

// `count` overlays (with the last 2 s of the run's frames in the graph) drawn
// into one frame's drawing, then glFinish. The GL's cost
// of finishing a frame at all is the same for any count, so the difference
// between counts is what each overlay adds to a frame.
OverlayCost drawOverlays(int count, float t) {
    OverlayCost cost;
    glFinish();
    double cpu0 = processCpuSeconds();
    Clock::time_point w0 = Clock::now();
    for (int i = 0; i < count; ++i)
        canopy::drawOverlay(canopy::readOverlay(t), canopy::PictureBox{0, 0, canopy::kPictureWidth,
                                                                       canopy::kPictureHeight});
    glFinish();
    cost.wall = seconds(Clock::now() - w0);
    cost.cpu = processCpuSeconds() - cpu0;
    return cost;
}

// [SECTION] The scale step

// Median milliseconds (wall) of presentPicture and glFinish over `rounds`.
double presentMs(int rounds) {
    std::vector<double> times;
    glFinish();
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point a = Clock::now();
        canopy::presentPicture();
        glFinish();
        times.push_back(seconds(Clock::now() - a) * 1000);
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// [SECTION] The credits in bare GL

// The credits' layers as a plain GL program would draw them: the same clear, the
// same lit and fogged twenty copies of the model in the same transforms, but from
// one vertex buffer with a glDrawArrays per group, and the same picture on top.
// What the renderer alone takes for the layer, against which the score's credits
// are measured.
class BareCredits {
  public:
    BareCredits() {
        std::vector<float> data; // per corner: normal, then position
        if (creditMesh)
            for (const MeshGroup& group : creditMesh->groups) {
                Range range{static_cast<GLint>(data.size() / 6), 0, group.color};
                group.forEachFace(
                    [&](const Vector3& n, const Vector3& a, const Vector3& b, const Vector3& c) {
                        for (const Vector3* v : {&a, &b, &c})
                            data.insert(data.end(), {n.x, n.y, n.z, v->x, v->y, v->z});
                    });
                range.count = static_cast<GLsizei>(data.size() / 6) - range.first;
                if (range.count > 0)
                    ranges.push_back(range);
            }
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
                     data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~BareCredits() { glDeleteBuffers(1, &buffer); }
    BareCredits(const BareCredits&) = delete;
    BareCredits& operator=(const BareCredits&) = delete;

    void draw(float clock) {
        glClearColor(249 / 255.0f, 246 / 255.0f, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 1.3333333333333333, 0.1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(-3, 0, 5, 1, 0, 0, 0, 1, 0);
        glEnable(GL_FOG);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHT0);
        glEnable(GL_CULL_FACE);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        const GLfloat fog[4] = {249 / 255.0f, 246 / 255.0f, 1, 1};
        glFogfv(GL_FOG_COLOR, fog);
        glFogf(GL_FOG_START, 2.3f);
        glFogf(GL_FOG_END, 8.0f);
        const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1};
        const GLfloat white[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT, GL_SPECULAR, white);
        glMaterialf(GL_FRONT, GL_SHININESS, 100);
        glEnable(GL_COLOR_MATERIAL);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), nullptr);
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float),
                        reinterpret_cast<const void*>(3 * sizeof(float)));
        for (const CreditItem& item : scoreCredits.items) {
            glPushMatrix();
            glRotatef(item.tilt.x, 1, 0, 0);
            glRotatef(item.tilt.y, 0, 1, 0);
            glRotatef(item.tilt.z, 0, 0, 1);
            glRotatef(clock * 40, 1, 0, 0);
            glRotatef(item.angle, 0, 1, 0);
            glTranslatef(0.4f, 0, 0);
            for (const Range& range : ranges) {
                glColor4fv(range.color);
                glDrawArrays(GL_TRIANGLES, range.first, range.count);
            }
            glPopMatrix();
        }
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_FOG);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 640, 0, 480, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.5f, 0.5f, 0, 0.7f);
        if (creditTexture) {
            creditTexture->enable();
            creditTexture->bind();
        }
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2f(384, 128);
        glTexCoord2f(1, 1);
        glVertex2f(639, 128);
        glTexCoord2f(1, 0);
        glVertex2f(639, 383);
        glTexCoord2f(0, 0);
        glVertex2f(384, 383);
        glEnd();
        if (creditTexture)
            creditTexture->disable();
        glPopAttrib();
    }

  private:
    struct Range {
        GLint first;
        GLsizei count;
        const float* color;
    };
    std::vector<Range> ranges;
    GLuint buffer = 0;
};

std::vector<float> parseTimes(const std::string& list) {
    std::vector<float> times;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            times.push_back(std::stof(item));
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders the whole time line offline and prints frame times per phase",
                 "bench_timeline"};
    std::string dir = ".";
    int fps = 60;
    std::uint32_t seed = 1;
    std::string frameList;
    std::string outDir = ".";
    bool scripted = false;
    app.add_option("--dir", dir, "Folder holding data/ and the music")
        ->check(CLI::ExistingDirectory);
    app.add_option("--fps", fps, "Frames per second")->check(CLI::Range(1, 10000));
    app.add_option("--seed", seed, "Seed of the random generator");
    app.add_option("--frames", frameList, "Demo times to save as PNG, e.g. 2,30,165.5");
    app.add_option("--out", outDir, "Folder for the saved frames");
    double from = 0;
    app.add_option("--from", from, "Begin at this demo time (seconds), as --start would")
        ->check(CLI::Range(0.0, static_cast<double>(canopy::score::kEndAfter)));
    double until = 1.0e9;
    app.add_option("--until", until, "Stop after this demo time (seconds)");
    app.add_flag("--scripted", scripted, "Use the scripted spectrum even if the music exists");
    int overlayRounds = 200;
    app.add_option("--overlay-rounds", overlayRounds,
                   "Rounds measuring the overlay over the last frame (0 skips it)")
        ->check(CLI::Range(0, 100000));
    int scaleRounds = 200;
    app.add_option("--scale-rounds", scaleRounds,
                   "Rounds measuring the scale step onto each window size (0 skips it)")
        ->check(CLI::Range(0, 100000));
    int bareFrames = 300;
    app.add_option("--bare-frames", bareFrames,
                   "Frames of the credits' layers in bare GL drawn after a run that reached the "
                   "credits, to compare with (0: none)")
        ->check(CLI::Range(0, 1000000));
    CLI11_PARSE(app, argc, argv);

    std::vector<float> saveTimes;
    try {
        saveTimes = parseTimes(frameList);
    } catch (const std::exception&) {
        std::fprintf(stderr, "bench_timeline: --frames wants numbers separated by commas\n");
        return 2;
    }
    std::filesystem::path outPath = std::filesystem::absolute(outDir);
    if (!saveTimes.empty())
        std::filesystem::create_directories(outPath);
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "bench_timeline: cannot enter \"%s\"\n", dir.c_str());
        return 1;
    }

    std::string source = "scripted";
    if (!scripted && std::filesystem::exists(kMusicFile)) {
        std::string error;
        if (canopy::decodeMonoMix(kMusicFile, mono, error))
            source = std::string(kMusicFile) + " (decoded, spectrum at each frame's time)";
        else
            std::fprintf(stderr, "bench_timeline: %s; using the scripted spectrum\n",
                         error.c_str());
    }

    if (!glfwInit()) {
        std::fprintf(stderr, "bench_timeline: no display (run under xvfb-run)\n");
        return 1;
    }
    canopy::DisplayOptions display;
    display.windowed = true;
    GLFWwindow* window = nullptr;
    std::string problem;
    if (!canopy::openDisplay(display, window, problem)) {
        std::fprintf(stderr, "bench_timeline: %s\n", problem.c_str());
        glfwTerminate();
        return 1;
    }
    glfwSwapInterval(0);

    canopy::OfflineSpan span;
    span.start = from;
    span.until = std::min(until, static_cast<double>(canopy::score::kEndAfter));
    span.fps = fps;
    span.seed = seed;
    std::shared_ptr<canopy::SpectrumSource> accents;
    if (mono.empty())
        accents = std::make_shared<canopy_bench::ScriptedAccents>();
    Clock::time_point loadBegin = Clock::now();
    std::optional<canopy::OfflineScore> score;
    score.emplace(span, mono, accents);
    double loadMs = seconds(Clock::now() - loadBegin) * 1000;

    using namespace canopy::score;
    const std::string fade = std::to_string(static_cast<int>(kFadeFrom));
    const std::string credits = std::to_string(static_cast<int>(kCreditsFrom));
    const std::string end = std::to_string(static_cast<int>(kEndAfter));
    const std::string names[3] = {"main sequence (0-" + fade + " s)",
                                  "fade (" + fade + "-" + credits + " s)",
                                  "credits (" + credits + "-" + end + " s)"};
    Phase phases[3] = {Phase(names[0].c_str()), Phase(names[1].c_str()), Phase(names[2].c_str())};
    float lastSaveTime = saveTimes.empty() ? 1.0e9f : saveTimes.back();
    size_t nextSave = 0;
    bool firstFrame = true;
    float lastTime = 0; // demo time of the last frame drawn
    double firstMs = 0; // the run's first frame, apart: it also pays for the window's first use

    if (!startSampling())
        std::fprintf(stderr, "bench_timeline: no sampling timer; the GL share is not measured\n");

    for (long frame = 0; frame < score->frames(); ++frame) {
        const float t = static_cast<float>(from + static_cast<double>(frame) / fps);
        lastTime = t;
        if (t > lastSaveTime)
            break;
        canopy::noteFrameTime(
            canopy::readUnpausedClock()); // the overlay's graph, as the shell keeps it

        int phaseIndex = t > kCreditsFrom ? 2 : (t > kFadeFrom ? 1 : 0);
        currentPhase = phaseIndex;
        Clock::time_point c = Clock::now();
        score->draw(frame);
        glFinish();
        Clock::time_point d = Clock::now();
        currentPhase = -1;

        bool saved = false;
        while (nextSave < saveTimes.size() && t >= saveTimes[nextSave]) {
            if (!saved) {
                char name[64];
                std::snprintf(name, sizeof name, "frame_%06.2f.png", saveTimes[nextSave]);
                std::string path = (outPath / name).string();
                if (canopy_test::saveFramePng(path))
                    std::printf("saved %s (t = %.3f s)\n", path.c_str(), t);
                else
                    std::fprintf(stderr, "bench_timeline: cannot write %s\n", path.c_str());
                saved = true;
            }
            ++nextSave;
        }

        currentPhase = phaseIndex;
        Clock::time_point e = Clock::now();
        canopy::presentPicture();
        glfwSwapBuffers(window);
        glfwPollEvents();
        Clock::time_point f = Clock::now();
        currentPhase = -1;

        double whole = seconds(d - c) + seconds(f - e);
        Phase& p = phases[phaseIndex];
        ++p.frames;
        p.total += whole;
        if (firstFrame) {
            firstMs = whole * 1000;
            firstFrame = false;
        } else {
            p.times.push_back(whole);
            if (whole > p.worst) {
                p.worst = whole;
                p.worstAt = t;
            }
        }
    }

    std::printf("bench_timeline: 800 x 600 at %d fps, seed %u, spectrum: %s\n", fps, seed,
                source.c_str());
    std::printf("first frame %.2f ms (load %.0f ms, warming included)\n", firstMs, loadMs);
    std::printf("%-26s %7s %8s %10s %9s %8s %8s %13s %9s\n", "phase", "frames", "fps", "median ms",
                "worst ms", "worst/med", "at s", "outside GL %", "samples");
    for (int i = 0; i < 3; ++i) {
        Phase& p = phases[i];
        if (p.frames == 0)
            continue;
        long all = samplesAll[i];
        double share = all > 0 ? 100.0 * samplesOurs[i] / all : 0.0;
        double median = p.median();
        std::printf("%-26s %7d %8.1f %10.2f %9.2f %8.2f %8.2f %13.2f %9ld\n", p.name, p.frames,
                    p.frames / p.total, median * 1000, p.worst * 1000,
                    median > 0 ? p.worst / median : 0.0, p.worstAt, share, all);
    }

    // The credits' layers three ways, drawn and shown alike, in alternating blocks
    // so that the machine's load falls on all three: as the score draws them (the
    // model's display list), the model's calls one by one (as before the list), and
    // in bare GL.
    if (phases[2].frames > 1 && bareFrames > 0) {
        constexpr double kTarget = 0.95; // of the bare layers' rate
        constexpr int kBlock = 20;       // frames
        BareCredits bare;
        Mesh* compiled = creditMesh;
        Mesh oneByOne = *creditMesh; // not the mesh the list was compiled from
        const char* names[3] = {"credits (the score's)", "credits, model call by call",
                                "credits in bare GL"};
        std::vector<double> times[3];
        double total[3] = {0, 0, 0};
        for (int i = 0; i < bareFrames * 3; ++i) {
            const int way = i / kBlock % 3;
            const float dt = 1.0f / static_cast<float>(fps);
            Clock::time_point a = Clock::now();
            canopy::bindPicture();
            if (way == 2) {
                bare.draw(static_cast<float>(i) * dt);
            } else {
                creditMesh = way == 0 ? compiled : &oneByOne;
                glClearColor(249 / 255.0f, 246 / 255.0f, 1, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                scoreCredits.draw(dt);
            }
            glFinish();
            canopy::presentPicture();
            glfwSwapBuffers(window);
            glfwPollEvents();
            const double whole = seconds(Clock::now() - a);
            total[way] += whole;
            times[way].push_back(whole);
        }
        creditMesh = compiled;
        const double bareFps = static_cast<double>(times[2].size()) / total[2];
        std::printf("the credits' layers, %d frames each in blocks of %d:\n", bareFrames, kBlock);
        for (int way = 0; way < 3; ++way) {
            auto& t = times[way];
            std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
            const double wayFps = static_cast<double>(t.size()) / total[way];
            std::printf("  %-28s %8.1f fps %8.2f ms median  %.2f of bare", names[way], wayFps,
                        t[t.size() / 2] * 1000, wayFps / bareFps);
            std::printf(way == 0 ? " (target >= %.2f)\n" : "\n", kTarget);
        }
    }

    // The overlay, over the last frame drawn: 1 and 9 in one frame, alternating so
    // that a change of load on the machine falls on both alike.
    if (overlayRounds > 0) {
        constexpr int kMany = 9;
        OverlayCost one, many;
        float t = lastTime;
        for (int round = 0; round < overlayRounds; ++round) {
            OverlayCost a = drawOverlays(1, t);
            OverlayCost b = drawOverlays(kMany, t);
            one.cpu += a.cpu;
            one.wall += a.wall;
            many.cpu += b.cpu;
            many.wall += b.wall;
        }
        double cpu = (many.cpu - one.cpu) / (kMany - 1) / overlayRounds;
        double wall = (many.wall - one.wall) / (kMany - 1) / overlayRounds;
        std::printf("overlay (F1), added to a frame: %.3f ms CPU (all threads), %.3f ms wall; "
                    "a frame of the main sequence: %.2f ms wall (median above); %d rounds of 1 "
                    "and %d overlays at %.2f s\n",
                    cpu * 1000, wall * 1000, phases[0].median() * 1000, overlayRounds, kMany, t);
    }

    // The scale step: the picture onto windows of several sizes (as large as the
    // screen allows), linear and nearest, alternating so that load falls on both.
    if (scaleRounds > 0) {
        std::printf("scale step (presentPicture + glFinish, median of %d), beside a frame of the "
                    "main sequence (%.2f ms):\n",
                    scaleRounds, phases[0].median() * 1000);
        std::printf("%-12s %-18s %10s %11s\n", "window", "picture box", "linear ms", "nearest ms");
        const int sizes[][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}, {2560, 1440}};
        for (const auto& size : sizes) {
            glfwSetWindowSize(window, size[0], size[1]);
            if (!canopy_test::waitForFramebufferSize(window, size[0], size[1])) {
                std::printf("%dx%d: the screen gives no window of that size\n", size[0], size[1]);
                continue;
            }
            double ms[2] = {0, 0};
            for (int round = 0; round < 2; ++round)
                for (int nearest = 0; nearest < 2; ++nearest) {
                    canopy::setPixelated(nearest != 0);
                    ms[nearest] += presentMs(scaleRounds / 2) / 2;
                }
            canopy::PictureBox box = canopy::shownBox();
            char boxText[32];
            std::snprintf(boxText, sizeof boxText, "%dx%d at %d,%d", box.width, box.height, box.x,
                          box.y);
            std::printf("%4dx%-7d %-18s %10.3f %11.3f\n", size[0], size[1], boxText, ms[0], ms[1]);
        }
        canopy::setPixelated(false);
    }

    // The grain's rebuild on its own, against the walk written one step per byte.
    constexpr int kRebuilds = 2000;
    Clock::time_point r0 = Clock::now();
    for (int i = 0; i < kRebuilds; ++i)
        rebuildNoiseImage();
    Clock::time_point r1 = Clock::now();
    static unsigned char plain[kNoiseImageBytes];
    for (int i = 0; i < kRebuilds / 10; ++i) {
        int p = noisePos;
        int stride = noiseStride + i;
        for (int k = 0; k < kNoiseImageBytes; ++k) {
            plain[k] = noisePool[p];
            p = (p + stride) & (kNoisePoolBytes - 1);
        }
        noisePos = p;
        asm volatile("" : : "r"(plain) : "memory"); // keep the stores
    }
    Clock::time_point r2 = Clock::now();
    std::printf("noise rebuild: %.1f us (walk of 32768 steps, then copies); one step per byte: "
                "%.1f us\n",
                seconds(r1 - r0) * 1e6 / kRebuilds, seconds(r2 - r1) * 1e6 / (kRebuilds / 10));

    score.reset(); // in the window's context, which it was loaded in
    canopy::closeDisplay();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
