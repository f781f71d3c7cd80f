// MonitorRecorder: a record stream with interpolated timing on libpulse's threaded
// main loop. A record stream's latency is the time since the sample at its read
// index left the sink (negative when it has not yet), so each read dates sample 0.
#include "support/pulse_recorder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace canopy_test {
namespace {
// Onset times are on this clock, so a caller must compare them with steady_clock readings, not
// wall time.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool MonitorRecorder::start(const char* source, std::string& error) {
    stop();
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
        error = "no main loop";
        if (loop_)
            pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return false;
    }
    // The callbacks run on the loop's thread with this lock held. Keeping it from here on means no
    // state change can slip in between a check and the wait that follows.
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "canopy_test_recorder");
    pa_context_set_state_callback(context_, &MonitorRecorder::onContextState, this);
    // Without autospawn, a missing server is an error here instead of starting one.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return failLocked(error);
    // The wait releases the lock while it sleeps and onContextState wakes it. Intermediate states
    // wake it too, hence the loop; a failed or terminated context leaves through failLocked.
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            return failLocked(error);
        pa_threaded_mainloop_wait(loop_);
    }
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
    stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
    pa_stream_set_state_callback(stream_, &MonitorRecorder::onStreamState, this);
    pa_stream_set_read_callback(stream_, &MonitorRecorder::onRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // Asks for fragments of 5 ms: 220 whole samples of 4 bytes, 880 bytes. Smaller fragments mean
    // more reads, and so more estimates for the median.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(5000, &format));
    // Timing is refreshed automatically and interpolated in between, so onRead can ask for the
    // latency without waiting for a server reply.
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream_, source, &attr, flags) < 0)
        return failLocked(error);
    while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            return failLocked(error);
        pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
    return true;
}

// Call with the loop's lock held. The error text is read first because stop() releases the
// context, and the lock is given up because stop() joins the loop's thread.
bool MonitorRecorder::failLocked(std::string& error) {
    error = pa_strerror(pa_context_errno(context_));
    pa_threaded_mainloop_unlock(loop_);
    stop();
    return false;
}

void MonitorRecorder::stop() {
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        // Callbacks are detached before disconnecting, so the teardown cannot call back into this
        // object.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // The loop's thread needs the lock to finish, so it must be free before the stop call, which
    // waits for that thread.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void MonitorRecorder::clear() {
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    // Both go together: the estimates date sample 0, and the next sample to arrive becomes the new
    // sample 0.
    samples_.clear();
    departures_.clear();
    pa_threaded_mainloop_unlock(loop_);
}

std::vector<double> MonitorRecorder::onsets(float level) {
    std::vector<float> samples;
    std::vector<double> zeros;
    if (loop_) {
        // Copies under the lock and searches afterwards, so the loop's thread is not held up by
        // the scan.
        pa_threaded_mainloop_lock(loop_);
        samples = samples_;
        zeros = departures_;
        pa_threaded_mainloop_unlock(loop_);
    }
    std::vector<double> found;
    if (zeros.empty())
        return found;
    // Each read gives one estimate of when sample 0 left; their median is steadier
    // than any one of them.
    std::nth_element(zeros.begin(), zeros.begin() + zeros.size() / 2, zeros.end());
    double zero = zeros[zeros.size() / 2];
    // Starts one second before the recording, so a sound already loud at sample 0 still counts as
    // an onset.
    long last = -kRate;
    for (size_t n = 0; n < samples.size(); ++n) {
        if (std::abs(samples[n]) > level) {
            // The gap must exceed 11025 samples since the last loud one, which moves on with each
            // loud sample, so a tone's zero crossings do not split it. An onset at sample 22050 is
            // dated zero + 0.5 s.
            if (static_cast<long>(n) - last > kRate / 4)
                found.push_back(zero + static_cast<double>(n) / kRate);
            last = static_cast<long>(n);
        }
    }
    return found;
}

void MonitorRecorder::onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
}

void MonitorRecorder::onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
}

void MonitorRecorder::onRead(pa_stream* stream, size_t, void* data) {
    auto* self = static_cast<MonitorRecorder*>(data);
    pa_usec_t latency = 0;
    int negative = 0;
    // Ask before the loop below consumes data: the latency belongs to the read index, which here
    // matches samples_.size(). If no timing is available yet, the samples are still kept.
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        double ago = (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1e6;
        // With 22050 samples held, a latency of 20 ms and the clock at 100.0, the next sample left
        // at 99.98 and sample 0 at 99.48.
        self->departures_.push_back(steadySeconds() - ago -
                                    static_cast<double>(self->samples_.size()) / kRate);
    }
    while (pa_stream_readable_size(stream) > 0) {
        const void* bytes = nullptr;
        size_t size = 0;
        if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0)
            return;
        size_t count = size / sizeof(float);
        if (bytes) {
            const float* in = static_cast<const float*>(bytes);
            self->samples_.insert(self->samples_.end(), in, in + count);
        } else {
            // Silence of the same length keeps sample indexes in step with time; skipping the hole
            // would date later sounds too early.
            self->samples_.insert(self->samples_.end(), count, 0.0f); // a hole
        }
        // Moves the read index on; without it the next peek would return the same fragment.
        pa_stream_drop(stream);
    }
}

} // namespace canopy_test
