// PulseOutput: connection with a time limit, a float playback stream with
// interpolated timing, and the write callback that hands the layer the server's
// latency. Needs libpulse.
#include "sound/sound_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace canopy {
namespace {

// One limit covers both the connection and the stream's set-up: time spent on the first is no
// longer there for the second.
constexpr pa_usec_t kConnectTimeout = 2 * PA_USEC_PER_SEC;

// Lives on open()'s stack while the timer points at it, so open() must free the timer on each path
// before it returns.
struct Deadline {
    pa_threaded_mainloop* loop;
    bool passed = false;
};

// Runs on libpulse's thread. Setting the flag alone would leave open() asleep in its wait; the
// signal makes it look again.
void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* deadline = static_cast<Deadline*>(data);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->loop, 0);
}

} // namespace

// Once the loop runs, its lock is held until open() returns, except while waitFor sleeps. The
// write callback can fire during such a sleep, so `fill` and `user` must be usable before open()
// has returned.
bool PulseOutput::open(int rate, int channels, int latencyMs, Fill fill, void* user,
                       std::string& reason) {
    close();
    fill_ = fill;
    user_ = user;
    rate_ = rate;
    frameBytes_ = sizeof(float) * static_cast<size_t>(channels);
    written_ = 0.0;
    // While this is false markLost does nothing, so a failure during set-up is reported through
    // `reason` and not as a loss.
    ready_ = false;
    lost_.store(false);
    lostReason_.clear();

    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
        reason = "cannot start a thread for the sound server";
        // The lock is not held yet, so failOpen, which unlocks, cannot be used here.
        if (loop_)
            pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "canopy");
    if (!context_)
        return failOpen(reason, "no memory for the sound server's context");
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    // No autospawn: a machine without a server falls through to SDL2.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return failOpen(reason, nullptr);

    // A socket whose server never answers must not hold up the start.
    Deadline deadline{loop_};
    pa_time_event* timer =
        pa_context_rttime_new(context_, pa_rtclock_now() + kConnectTimeout, &onDeadline, &deadline);
    // The wait gives up the lock while asleep and takes it back on waking, which lets the
    // callbacks run. A wake-up may come from any state change, hence the loop; a state that is
    // ready wins over a deadline that has just passed.
    auto waitFor = [&](auto isReady, auto isGood) {
        while (!isReady()) {
            if (!isGood() || deadline.passed)
                return false;
            pa_threaded_mainloop_wait(loop_);
        }
        return true;
    };
    bool connected = waitFor([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                             [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); });
    if (!connected) {
        if (timer)
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        return failOpen(reason, deadline.passed ? "the sound server did not answer" : nullptr);
    }

    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate),
                          static_cast<uint8_t>(channels)};
    stream_ = pa_stream_new(context_, "canopy", &format, nullptr);
    if (!stream_) {
        if (timer)
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        return failOpen(reason, nullptr);
    }
    pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
    // The wished latency is the whole path (ADJUST_LATENCY); the server picks the
    // request size. Timing is interpolated so each request reports a fresh latency.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // For example, 100 ms at 44100 Hz in stereo is 4410 frames of 8 bytes, so 35280 bytes.
    attr.tlength = static_cast<uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(latencyMs) * PA_USEC_PER_MSEC, &format));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    bool streaming =
        pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) == 0 &&
        waitFor([&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
                [&] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); });
    if (timer)
        pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    if (!streaming)
        return failOpen(reason, deadline.passed ? "the sound server did not answer" : nullptr);
    // Set before the lock is released, so the next state callback already counts a failure as a
    // loss.
    ready_ = true;
    pa_threaded_mainloop_unlock(loop_);
    return true;
}

// Call with the loop locked. A null `what` takes the context's own error, which must be read
// before close() drops the context.
bool PulseOutput::failOpen(std::string& reason, const char* what) {
    if (what)
        reason = what;
    else
        reason = pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN);
    pa_threaded_mainloop_unlock(loop_);
    close();
    return false;
}

// Must not run on libpulse's thread, which it joins. The callbacks go first, under the lock, so
// none is running or can start on a dropped stream; the lock is released before the stop, since
// the thread needs it to finish.
void PulseOutput::close() {
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    ready_ = false;
    if (stream_) {
        // Our own disconnect is not a loss.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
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
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_); // joins libpulse's thread
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

// Only the first reason is kept, as a broken connection can fail both context and stream. The text
// is written before the flag's release store, so a thread that acquires the flag as true can read
// it.
void PulseOutput::markLost(const char* reason) {
    if (!ready_ || lost_.load(std::memory_order_relaxed))
        return;
    lostReason_ = reason;
    lost_.store(true, std::memory_order_release);
}

void PulseOutput::onContextState(pa_context* context, void* data) {
    auto* self = static_cast<PulseOutput*>(data);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        self->markLost(pa_strerror(pa_context_errno(context)));
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseOutput*>(data);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        self->markLost(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::onWrite(pa_stream*, size_t bytes, void* data) {
    static_cast<PulseOutput*>(data)->write(bytes);
}

// Runs on libpulse's thread with the loop locked. The server may offer less than it asked for, so
// the request is served in pieces, each with fresh timing.
void PulseOutput::write(size_t bytes) {
    while (bytes >= frameBytes_) {
        PulseTiming timing;
        timing.now = std::chrono::steady_clock::now();
        pa_usec_t latency = 0;
        int negative = 0;
        // Microseconds become frames: 50000 at 44100 Hz gives 2205. A negative latency counts as
        // nothing queued.
        if (pa_stream_get_latency(stream_, &latency, &negative) == 0)
            timing.queuedFrames = negative ? 0.0 : static_cast<double>(latency) * rate_ / 1e6;
        else
            timing.queuedFrames = written_; // no timing yet: nothing has been heard
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        timing.playing = info && info->playing;

        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data)
            return;
        size = std::min(size, bytes); // the buffer offered may be larger than asked
        // Only whole frames are written, or the channels would shift: with 8-byte frames, 1003
        // bytes become 1000.
        size -= size % frameBytes_;
        if (size == 0) {
            // A begun write has to be either written or cancelled.
            pa_stream_cancel_write(stream_);
            return;
        }
        long frames = static_cast<long>(size / frameBytes_);
        // The layer fills the offered buffer directly, and all `frames` of it are then queued.
        fill_(user_, static_cast<float*>(data), frames, timing);
        if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        written_ += static_cast<double>(frames);
        bytes -= size;
    }
}

} // namespace canopy
