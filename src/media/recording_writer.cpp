// RecordingWriter: the sink chosen by the output target (frame_sink.h), the
// conversion thread (libswscale: RGBA bottom-up to the sink's pixel format,
// Lanczos when scaling, into the letterboxed box), the encoding thread that hands
// each converted frame to the sink, and the checks of the target's files.
#include "media/recording_writer.h"

#include "media/frame_sink.h"
#include "media/work_queue.h"
#include "platform/atomic_file.h"

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace canopy {

std::string filmSizeText(std::uintmax_t bytes, double seconds) {
    char text[64];
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::snprintf(text, sizeof text, "%.1f MB (%.2f Mbit/s), ", megabytes,
                  seconds > 0 ? megabytes * 8.0 / seconds : 0.0);
    return text;
}

// [SECTION] Names and folders

namespace {

constexpr size_t kFramesInFlight = 4; // RGBA buffers between the caller and the converter
constexpr size_t kEncodeQueue = 3;    // converted pictures waiting for the encoder

} // namespace

bool outputExists(const OutputTarget& target, long frames, std::string& existing) {
    std::error_code ec;
    if (target.kind != OutputKind::PngSequence) {
        if (std::filesystem::exists(std::filesystem::symlink_status(target.path, ec))) {
            existing = target.path;
            return true;
        }
        return false;
    }
    for (long n = 0; n < frames; ++n) {
        std::string name = target.frameName(n);
        if (std::filesystem::exists(std::filesystem::symlink_status(name, ec))) {
            existing = name;
            return true;
        }
    }
    return false;
}

bool outputFolderWritable(const OutputTarget& target, std::string& error) {
    std::string folder =
        folderOf(target.kind == OutputKind::PngSequence ? target.frameName(0) : target.path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // The commonest: a sequence named into a folder not made yet (frames/f%05d.png).
        if (errno == ENOENT)
            error = "the folder " + folder + " does not exist; make it first (mkdir -p)";
        else
            error = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    // Only making a file there tells for sure (a read-only mount, a special folder);
    // the probe goes with its writer.
    AtomicFile probe;
    return createBeside(probe, (std::filesystem::path(folder) / "probe").string(), error);
}

// [SECTION] State

struct RecordingWriter::State {
    VideoSettings settings;
    PictureBox box{};
    std::unique_ptr<FrameSink> sink;
    bool opened = false;
    bool finished = false;

    SwsContext* scaler = nullptr; // used by the converter thread only

    WorkQueue<std::vector<std::uint8_t>> pool{kFramesInFlight};
    WorkQueue<std::vector<std::uint8_t>> incoming{kFramesInFlight};
    WorkQueue<SinkFrame> encoding{kEncodeQueue};
    std::thread converter, encoder;
    long framesQueued = 0;
    std::atomic<long> framesDone{0};

    mutable std::mutex failureMutex;
    std::string failureText;
    std::atomic<bool> failed{false};

    ~State() { release(); }

    void fail(const std::string& problem) {
        {
            std::lock_guard lock(failureMutex);
            if (failureText.empty())
                failureText = problem;
        }
        failed = true;
        // Wake and stop every stage; the caller sees false from addFrame.
        incoming.close();
        encoding.close();
        pool.close();
    }

    void release() {
        if (scaler)
            sws_freeContext(scaler);
        scaler = nullptr;
        if (sink)
            sink->release();
        encoding.drain(); // the pictures free themselves
    }

    void convertLoop();
    void encodeLoop();
};

// [SECTION] Opening

RecordingWriter::RecordingWriter() = default;

RecordingWriter::~RecordingWriter() {
    if (state_ && state_->opened && !state_->finished)
        abandon();
}

bool RecordingWriter::open(const OutputTarget& target, const VideoSettings& settings,
                           std::string& error) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    // Problems come back as one line each through `error`, not as library chatter.
    av_log_set_level(AV_LOG_QUIET);
    s.settings = settings;
    if (settings.sourceWidth <= 0 || settings.sourceHeight <= 0 || settings.width <= 0 ||
        settings.height <= 0 || settings.fps <= 0) {
        error = "bad frame size or rate";
        return false;
    }
    s.sink = target.kind == OutputKind::PngSequence ? makePngSequenceSink(target, settings)
                                                    : makeMovieSink(target, settings);
    if (!s.sink->accepts(error))
        return false;
    // Even sizes and offsets: whole chroma samples for yuv420p.
    s.box = fitPicture(settings.width, settings.height, kVideoSteps);
    if (s.box.width <= 0) {
        error = "the picture does not fit the output size";
        return false;
    }
    const bool scaling =
        s.box.width != settings.sourceWidth || s.box.height != settings.sourceHeight;
    s.scaler = sws_getContext(settings.sourceWidth, settings.sourceHeight, AV_PIX_FMT_RGBA,
                              s.box.width, s.box.height, s.sink->pixelFormat(),
                              (scaling ? SWS_LANCZOS : SWS_POINT) | SWS_ACCURATE_RND, nullptr,
                              nullptr, nullptr);
    if (!s.scaler) {
        error = "cannot set up the picture conversion";
        return false;
    }
    if (!s.sink->open(s.box, error)) {
        abandon();
        return false;
    }
    for (size_t i = 0; i < kFramesInFlight; ++i) {
        std::vector<std::uint8_t> buffer(static_cast<size_t>(settings.sourceWidth) *
                                         settings.sourceHeight * 4);
        s.pool.push(std::move(buffer));
    }
    s.opened = true;
    s.converter = std::thread([&s] { s.convertLoop(); });
    s.encoder = std::thread([&s] { s.encodeLoop(); });
    return true;
}

void RecordingWriter::setAudio(std::vector<float> interleaved) {
    if (state_ && state_->sink)
        state_->sink->setAudio(std::move(interleaved));
}

// [SECTION] The conversion thread

void RecordingWriter::State::convertLoop() {
    const int sourceStride = settings.sourceWidth * 4;
    while (std::optional<std::vector<std::uint8_t>> rgba = incoming.pop()) {
        // Rows arrive bottom first: start at the last row and step backwards.
        const std::uint8_t* source[4] = {
            rgba->data() + static_cast<size_t>(settings.sourceHeight - 1) * sourceStride, nullptr,
            nullptr, nullptr};
        const int sourceStrides[4] = {-sourceStride, 0, 0, 0};
        SinkFrame frame;
        frame.index = framesQueued++;
        PictureDestination into;
        std::string error;
        if (!sink->newFrame(frame, into, error)) {
            fail(error);
            break;
        }
        sws_scale(scaler, source, sourceStrides, 0, settings.sourceHeight, into.planes,
                  into.strides);
        // The buffer goes back to the caller before the (slower) encoder runs.
        pool.push(std::move(*rgba));
        if (!encoding.push(std::move(frame)))
            break;
    }
    encoding.close();
}

// [SECTION] The encoding thread

void RecordingWriter::State::encodeLoop() {
    while (std::optional<SinkFrame> frame = encoding.pop()) {
        std::string error;
        if (!sink->writeFrame(*frame, error)) {
            fail(error);
            break;
        }
        ++framesDone;
    }
}

// [SECTION] Frames and finishing

std::vector<std::uint8_t> RecordingWriter::frameBuffer() {
    State& s = *state_;
    if (std::optional<std::vector<std::uint8_t>> buffer = s.pool.pop())
        return std::move(*buffer);
    // Only after a failure: the next addFrame says so.
    return std::vector<std::uint8_t>(static_cast<size_t>(s.settings.sourceWidth) *
                                     s.settings.sourceHeight * 4);
}

bool RecordingWriter::addFrame(std::vector<std::uint8_t>&& rgba) {
    State& s = *state_;
    if (s.failed ||
        rgba.size() != static_cast<size_t>(s.settings.sourceWidth) * s.settings.sourceHeight * 4)
        return false;
    return s.incoming.push(std::move(rgba)) && !s.failed;
}

bool RecordingWriter::finish(std::string& error) {
    State& s = *state_;
    s.incoming.close();
    if (s.converter.joinable())
        s.converter.join();
    if (s.encoder.joinable())
        s.encoder.join();
    bool ok = !s.failed;
    if (!ok)
        error = failure();
    else
        ok = s.sink->close(s.framesDone, error);
    if (!ok) {
        abandon();
        return false;
    }
    s.finished = true;
    s.release();
    return true;
}

void RecordingWriter::abandon() {
    if (!state_)
        return;
    State& s = *state_;
    s.fail(s.failureText.empty() ? "abandoned" : s.failureText);
    if (s.converter.joinable())
        s.converter.join();
    if (s.encoder.joinable())
        s.encoder.join();
    s.release();
    if (s.sink)
        s.sink->abandon();
    s.finished = true;
}

std::string RecordingWriter::placedAt() const {
    return state_ && state_->sink ? state_->sink->placedAt() : std::string();
}

long RecordingWriter::framesWritten() const {
    return state_ ? state_->framesDone.load() : 0;
}

std::string RecordingWriter::failure() const {
    if (!state_)
        return "";
    std::lock_guard lock(state_->failureMutex);
    return state_->failureText;
}

} // namespace canopy
