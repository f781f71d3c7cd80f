// The recording's work behind RecordingWriter (media/recording_engine.h): the sink
// chosen by the output target (frame_sink.h), the conversion thread (libswscale:
// RGBA bottom-up to the sink's pixel format, Lanczos when scaling, into the
// letterboxed box) and the encoding thread that hands each converted frame to the sink.
#include "av/recording_engine.h"

#include "av/frame_sink.h"
#include "av/work_queue.h"

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace canopy {

namespace {

constexpr size_t kFramesInFlight = 4; // RGBA buffers between the caller and the converter
constexpr size_t kEncodeQueue = 3;    // converted pictures waiting for the encoder

// The conversion and the encoding take the cores the drawing leaves free. Each
// frame waits for the renderer's threads; on two cores, an encoder that takes its
// turn beside them stretched every frame and left both cores idle a fifth of the
// time. So they run at the lowest priority; the kernel weighs it against the other
// threads of the process, and of its session.
constexpr int kBehindTheDrawing = 19; // nice
void runBehindTheDrawing() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBehindTheDrawing);
}

// [SECTION] State

class FfmpegRecording final : public RecordingEngine {
  public:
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

    ~FfmpegRecording() override { release(); }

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

    bool open(const OutputTarget& target, const VideoSettings& settings,
              std::string& error) override;
    void setAudio(std::vector<float> interleaved) override;
    std::vector<std::uint8_t> frameBuffer() override;
    bool addFrame(std::vector<std::uint8_t>&& rgba) override;
    bool finish(std::string& error) override;
    void abandon() override;
    std::string placedAt() const override;
    long framesWritten() const override;
    std::string failure() const override;
    bool unfinished() const override { return opened && !finished; }
};

// [SECTION] Opening

bool FfmpegRecording::open(const OutputTarget& target, const VideoSettings& settings,
                           std::string& error) {
    FfmpegRecording& s = *this;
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
    // From a thread at that priority, which the threads it starts inherit from their
    // first instruction: x264's (in the sink's open), the converter and the encoder.
    std::thread([&] {
        runBehindTheDrawing();
        if (!s.sink->open(s.box, error))
            return;
        s.opened = true;
        s.converter = std::thread([&s] { s.convertLoop(); });
        s.encoder = std::thread([&s] { s.encodeLoop(); });
    }).join();
    if (!s.opened) {
        abandon();
        return false;
    }
    // The converter waits for a first frame, and the caller takes its buffer from here.
    for (size_t i = 0; i < kFramesInFlight; ++i) {
        std::vector<std::uint8_t> buffer(static_cast<size_t>(settings.sourceWidth) *
                                         settings.sourceHeight * 4);
        s.pool.push(std::move(buffer));
    }
    return true;
}

void FfmpegRecording::setAudio(std::vector<float> interleaved) {
    if (sink)
        sink->setAudio(std::move(interleaved));
}

// [SECTION] The conversion thread

void FfmpegRecording::convertLoop() {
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

void FfmpegRecording::encodeLoop() {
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

std::vector<std::uint8_t> FfmpegRecording::frameBuffer() {
    FfmpegRecording& s = *this;
    if (std::optional<std::vector<std::uint8_t>> buffer = s.pool.pop())
        return std::move(*buffer);
    // Only after a failure: the next addFrame says so.
    return std::vector<std::uint8_t>(static_cast<size_t>(s.settings.sourceWidth) *
                                     s.settings.sourceHeight * 4);
}

bool FfmpegRecording::addFrame(std::vector<std::uint8_t>&& rgba) {
    FfmpegRecording& s = *this;
    if (s.failed ||
        rgba.size() != static_cast<size_t>(s.settings.sourceWidth) * s.settings.sourceHeight * 4)
        return false;
    return s.incoming.push(std::move(rgba)) && !s.failed;
}

bool FfmpegRecording::finish(std::string& error) {
    FfmpegRecording& s = *this;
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

void FfmpegRecording::abandon() {
    FfmpegRecording& s = *this;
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

std::string FfmpegRecording::placedAt() const {
    return sink ? sink->placedAt() : std::string();
}

long FfmpegRecording::framesWritten() const {
    return framesDone.load();
}

std::string FfmpegRecording::failure() const {
    std::lock_guard lock(failureMutex);
    return failureText;
}

} // namespace

std::unique_ptr<RecordingEngine> makeFfmpegRecording(const RecordingHost& host) {
    useRecordingHost(host);
    return std::make_unique<FfmpegRecording>();
}

} // namespace canopy
