// PulseOutput: a float playback stream with interpolated timing on a connection
// with a time limit, and the write callback that hands the feed the server's
// latency. Needs libpulse.
#include "sound/output_pulse.h"

#include "sound/quiet_stderr.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>

namespace canopy {
namespace {
constexpr std::chrono::seconds kConnectTimeout{2};
} // namespace

bool PulseOutput::open(int rate, int channels, int latencyMs, OutputFeed& feed,
                       std::string& reason) {
    close();
    QuietStderr quiet; // libpulse's own warnings (no home folder, no runtime folder)
    feed_ = &feed;
    rate_ = rate;
    frameBytes_ = sizeof(float) * static_cast<size_t>(channels);
    written_ = 0.0;
    ready_ = false;
    queued_.store(-1.0);
    lost_.store(false);
    lostReason_.clear();

    connection_.onFailure(&PulseOutput::onFailure, this);
    if (!connection_.open("canopy", kConnectTimeout, reason))
        return false;
    bool streaming = false;
    {
        PulseConnection::Lock lock(connection_);
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate),
                              static_cast<uint8_t>(channels)};
        // Timing is interpolated, so each request reports a fresh latency.
        streaming = connection_.connectPlayback("canopy", format, nullptr,
                                                std::chrono::milliseconds(latencyMs),
                                                &PulseOutput::onWrite, this, reason);
        ready_ = streaming;
    }
    if (!streaming)
        connection_.close();
    return streaming;
}

void PulseOutput::close() {
    connection_.close(); // no callback runs after this
    ready_ = false;
}

double PulseOutput::latencySeconds() const {
    double queued = queued_.load(std::memory_order_relaxed);
    return queued >= 0.0 && rate_ > 0 ? queued / rate_ : -1.0;
}

void PulseOutput::onFailure(void* data, const char* reason) {
    auto* self = static_cast<PulseOutput*>(data);
    if (!self->ready_ || self->lost_.load(std::memory_order_relaxed))
        return;
    self->lostReason_ = reason;
    self->lost_.store(true, std::memory_order_release);
}

void PulseOutput::onWrite(pa_stream*, size_t bytes, void* data) {
    static_cast<PulseOutput*>(data)->write(bytes);
}

void PulseOutput::write(size_t bytes) {
    pa_stream* stream = connection_.stream();
    while (bytes >= frameBytes_) {
        OutputTiming timing;
        timing.now = std::chrono::steady_clock::now();
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0)
            timing.queuedFrames = negative ? 0.0 : static_cast<double>(latency) * rate_ / 1e6;
        else
            timing.queuedFrames = written_; // no timing yet: nothing has been heard
        const pa_timing_info* info = pa_stream_get_timing_info(stream);
        timing.playing = info && info->playing;

        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            return;
        size = std::min(size, bytes); // the buffer offered may be larger than asked
        size -= size % frameBytes_;
        if (size == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        long frames = static_cast<long>(size / frameBytes_);
        feed_->fill(static_cast<float*>(data), frames, timing);
        queued_.store(timing.queuedFrames, std::memory_order_relaxed);
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        written_ += static_cast<double>(frames);
        bytes -= size;
    }
}

} // namespace canopy
