// The watch, the quiet-time pick-up and the reading again, with the last outcome
// kept for the overlay.
#include "driver/live/reload.h"

#include "driver/live/live_state.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/reload_data.h"
#include "facts/data_files.h"
#include "platform/clock.h"
#include "platform/report.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace canopy {

// The reading off the frame loop: a thread of its own takes the files in the order
// asked and hands back plain data (and each file's lines, held); the frame loop
// puts them in place between two frames. A picture larger than one frame may upload
// is made into a texture of its own in a context that shares the score's textures,
// so the frame loop only swaps it in.
class ReloadWorker {
  public:
    struct Done {
        ScoreFileRead read;
        bool asked; // F5: say a missing file, and every failure
        std::vector<std::string> lines;
    };

    ReloadWorker();
    ~ReloadWorker();
    ReloadWorker(const ReloadWorker&) = delete;
    ReloadWorker& operator=(const ReloadWorker&) = delete;

    void ask(ScoreFileRead read, bool asked);
    std::vector<Done> finished();
    bool busy();

  private:
    void run();

    GLFWwindow* context_ = nullptr; // hidden, sharing the window's textures; null without
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Done> todo_;
    std::vector<Done> done_;
    std::size_t unfinished_ = 0; // asked and not yet handed back
    bool stopping_ = false;
    std::thread thread_;
};

namespace {

canopy::ReloadState& state = canopy::live.reload;

// Pictures up to this many texels go up on the frame loop's own context, keeping
// their GL name: with the mipmaps that is a few milliseconds (seconds on llvmpipe
// for 8192 x 8192, where the allocation alone is one 0.1 s call).
constexpr long kInFrameTexels = 1024 * 1024;

// Two failures are the same when their lines are, numbers aside: a file written
// slowly fails "after 3 of 10 keys", then "after 5 of 10".
std::string failureShape(const std::vector<std::string>& lines) {
    std::string shape;
    for (const std::string& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(line[i]))) {
                shape += '#';
                while (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))
                    ++i;
            } else {
                shape += line[i];
            }
        }
        shape += '\n';
    }
    return shape;
}

ReloadWorker& worker() {
    if (!state.worker)
        state.worker = std::make_shared<ReloadWorker>();
    return *state.worker;
}

// One file asked for; nothing for a file that is not the score's.
void ask(const std::string& file, bool asked) {
    ScoreFileRead read;
    if (planScoreFile(file, read))
        worker().ask(std::move(read), asked);
}

// A file read, put in place; the outcome noted for the overlay. A file not there is
// said only when asked for by F5: a deleted file under --watch simply waits. A
// failure is said once until it changes (or the file loads), unless F5 asked.
bool apply(ReloadWorker::Done& done) {
    const std::string file = done.read.file;
    const ReloadOutcome outcome = applyScoreFile(done.read, canopy::demoTime());
    switch (outcome) {
    case ReloadOutcome::Reloaded:
    case ReloadOutcome::Failed: {
        if (outcome == ReloadOutcome::Failed) {
            const std::string shape = failureShape(done.lines);
            auto said = state.failures.find(file);
            if (done.asked || said == state.failures.end() || said->second != shape)
                writeLines(done.lines);
            state.failures[file] = shape;
        } else {
            writeLines(done.lines); // what the loader said of a file it read
            state.failures.erase(file);
        }
        state.lastFile = file;
        state.lastFailed = outcome == ReloadOutcome::Failed;
        state.lastWallTime = readUnpausedClock();
        // A font that failed at start-up may be usable now, and one usable no more.
        if (file == files::kFontImage || file == files::kFontMetrics)
            canopy::live.overlay.fontChecked = false;
        return outcome == ReloadOutcome::Reloaded;
    }
    case ReloadOutcome::Missing:
        if (done.asked)
            reportFile(file, "is missing; the one loaded before stays in use");
        return false;
    case ReloadOutcome::NotData:
        return false;
    }
    return false;
}

} // namespace

ReloadWorker::ReloadWorker() {
    if (GLFWwindow* window = canopy::live.display.window) {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        context_ = glfwCreateWindow(16, 16, "", nullptr, window);
        glfwDefaultWindowHints();
        glfwMakeContextCurrent(window);
    }
    thread_ = std::thread([this] { run(); });
}

ReloadWorker::~ReloadWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Textures made for reads never put in place.
    for (Done& d : done_)
        if (d.read.built)
            glDeleteTextures(1, &d.read.built);
    if (context_)
        glfwDestroyWindow(context_);
}

void ReloadWorker::ask(ScoreFileRead read, bool asked) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        todo_.push_back(Done{std::move(read), asked, {}});
        ++unfinished_;
    }
    wake_.notify_one();
}

std::vector<ReloadWorker::Done> ReloadWorker::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Done> done;
    done.swap(done_);
    unfinished_ -= done.size();
    return done;
}

bool ReloadWorker::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unfinished_ > 0;
}

void ReloadWorker::run() {
    if (context_)
        glfwMakeContextCurrent(context_);
    for (;;) {
        Done job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
            if (stopping_)
                break;
            job = std::move(todo_.front());
            todo_.pop_front();
        }
        {
            HeldLines held;
            readScoreFile(job.read);
            job.lines = held.take();
        }
        PictureData& picture = job.read.picture;
        if (context_ && job.read.outcome == ReloadOutcome::Reloaded &&
            job.read.kind == DataKind::Picture &&
            static_cast<long>(picture.width) * picture.height > kInFrameTexels) {
            // A short pause after each piece lets the frame loop's context in.
            job.read.built = buildPictureTexture(picture, job.read.target, job.read.flags, [this] {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(2), [this] { return stopping_; });
            });
            picture.pixels.reset(); // the sizes stay
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.push_back(std::move(job));
        }
        // A paused frame loop resting in GLFW's event wait takes it in at once.
        glfwPostEmptyEvent();
    }
    if (context_)
        glfwMakeContextCurrent(nullptr);
}

bool watchDataFiles() {
    auto watch = std::make_unique<FileWatch>();
    std::string folder = std::filesystem::path(musicFile()).parent_path().string();
    bool ok = watch->ok() && watch->watch(files::kDataFolder) &&
              (folder == files::kDataFolder || watch->watch(folder));
    if (!ok) {
        report("cannot watch the data files (%s); F5 still reads them again",
               watch->problem().c_str());
        return false;
    }
    state.watch = std::move(watch);
    return true;
}

void requestFullReload() {
    state.fullRequested = true;
}

bool reloadSavedFiles() {
    if (state.fullRequested) {
        state.fullRequested = false;
        for (const std::string& file : scoreDataFiles())
            ask(file, true);
    }
    if (state.watch) {
        // Started with the first frame, so that its context is not made mid-run.
        worker();
        const double now = readUnpausedClock();
        for (const FileEvent& e : state.watch->changes(now))
            state.quiet.note(e, now);
        // A folder replaced comes back within moments; one away this long may not.
        for (const std::string& folder : state.watch->lostFolders(now))
            reportFile(folder, "the folder is gone; its files are watched again once it is back");
        for (const std::string& file : state.quiet.due(now))
            ask(file, false);
    }
    bool changed = false;
    if (state.worker)
        for (ReloadWorker::Done& done : state.worker->finished())
            changed |= apply(done);
    return changed;
}

bool reloadsUnderWay() {
    return state.worker && state.worker->busy();
}

void stopReloads() {
    state.worker.reset();
}

std::string reloadStatusText(double now) {
    if (state.lastFile.empty())
        return "";
    const long age = std::lround(std::max(0.0, now - state.lastWallTime));
    char s[512];
    if (state.lastFailed)
        std::snprintf(s, sizeof s, "%s failed %ld s ago, old kept", state.lastFile.c_str(), age);
    else
        std::snprintf(s, sizeof s, "reloaded %s %ld s ago", state.lastFile.c_str(), age);
    return s;
}

} // namespace canopy
