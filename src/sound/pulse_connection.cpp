// PulseConnection: the threaded main loop, a context connected with a deadline,
// and their teardown. Needs libpulse.
#include "sound/pulse_connection.h"

#include <pulse/pulseaudio.h>

namespace canopy {
namespace {

struct Alarm {
    pa_threaded_mainloop* loop;
    bool passed = false;
};

void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* alarm = static_cast<Alarm*>(data);
    alarm->passed = true;
    pa_threaded_mainloop_signal(alarm->loop, 0);
}

} // namespace

// Needs an opened connection. libpulse's callbacks already run with this lock held, and the loop's
// own thread must not take it.
PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_) {
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(loop_);
}

// Set before open, while no loop thread can read the two fields. The handler runs on libpulse's
// thread, and also for failures during open itself.
void PulseConnection::onFailure(Failure failure, void* user) {
    failure_ = failure;
    failureUser_ = user;
}

std::string PulseConnection::failureText(const char* what) const {
    if (what)
        return what;
    // Checked before the context's error, because running out of time is this class's own verdict
    // and leaves no error code in the context.
    if (deadlinePassed_)
        return "the sound server did not answer";
    return pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN);
}

// Locked. A socket whose server never answers must not hold the caller up: the
// wait ends at the deadline open() set.
template <typename Ready, typename Good> bool PulseConnection::waitUntil(Ready ready, Good good) {
    Alarm alarm{loop_};
    pa_time_event* timer = pa_context_rttime_new(context_, deadline_, &onDeadline, &alarm);
    bool done = true;
    while (!ready()) {
        // Readiness is tested first, so a connection that became ready just as the alarm fired
        // still counts as success.
        if (!good() || alarm.passed) {
            done = false;
            break;
        }
        // Releases the lock while asleep, so the loop's thread can run the callbacks that signal.
        // A wake may mean just an intermediate state, hence the loop around it.
        pa_threaded_mainloop_wait(loop_);
    }
    // The timer points at alarm on this stack frame, so it has to be gone before the return.
    if (timer)
        pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    deadlinePassed_ = alarm.passed;
    return done;
}

bool PulseConnection::open(const char* client, std::chrono::milliseconds timeout,
                           std::string& reason) {
    close();
    deadlinePassed_ = false;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
        reason = "cannot start a thread for the sound server";
        if (loop_)
            pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return false;
    }
    bool connected = false;
    {
        Lock lock(*this);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), client);
        if (!context_) {
            reason = failureText("no memory for the sound server's context");
        } else {
            pa_context_set_state_callback(context_, &PulseConnection::onContextState, this);
            // No autospawn: a machine without a server falls through to the next output.
            if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
                deadline_ =
                    pa_rtclock_now() +
                    static_cast<pa_usec_t>(
                        std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
                connected =
                    waitUntil([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                              [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); });
            }
            // Read before close below, which drops the context that holds the error code.
            if (!connected)
                reason = failureText(nullptr);
        }
    }
    // Outside the Lock's scope, since close joins the loop's thread and that thread needs the lock
    // to finish.
    if (!connected)
        close();
    return connected;
}

pa_stream* PulseConnection::makeStream(const char* name, const pa_sample_spec& format,
                                       std::string& reason) {
    stream_ = pa_stream_new(context_, name, &format, nullptr);
    if (!stream_) {
        reason = failureText(nullptr);
        return nullptr;
    }
    pa_stream_set_state_callback(stream_, &PulseConnection::onStreamState, this);
    return stream_;
}

// A negative result from the connect call skips the wait, as no state change would follow to end
// it early.
bool PulseConnection::waitForStream(int connected, std::string& reason) {
    bool ready = connected == 0 &&
                 waitUntil([&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
                           [&] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); });
    if (!ready)
        reason = failureText(nullptr);
    return ready;
}

namespace {

// Automatic updates fetch the timing regularly and interpolation estimates between them, so a
// callback can read the latency without a round trip to the server.
constexpr pa_stream_flags_t kTimedStream = static_cast<pa_stream_flags_t>(
    PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);

// For 40 ms of stereo float at 48000 Hz: 1920 frames of 8 bytes, 15360 bytes.
std::uint32_t bytesOf(std::chrono::microseconds span, const pa_sample_spec& format) {
    return static_cast<std::uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(span.count()), &format));
}

} // namespace

bool PulseConnection::connectPlayback(const char* name, const pa_sample_spec& format,
                                      const char* sink, std::chrono::microseconds latency,
                                      Request request, void* user, std::string& reason) {
    pa_stream* stream = makeStream(name, format, reason);
    if (!stream)
        return false;
    // Set before connecting, so the server's first request finds it.
    pa_stream_set_write_callback(stream, request, user);
    // The wished latency is the whole path (ADJUST_LATENCY); the server picks the
    // request size.
    pa_buffer_attr attr{};
    // The largest value leaves the choice to the server.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytesOf(latency, format);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    return waitForStream(
        pa_stream_connect_playback(stream, sink, &attr, kTimedStream, nullptr, nullptr), reason);
}

bool PulseConnection::connectRecord(const char* name, const pa_sample_spec& format,
                                    const char* source, std::chrono::microseconds fragment,
                                    Request request, void* user, std::string& reason) {
    pa_stream* stream = makeStream(name, format, reason);
    if (!stream)
        return false;
    pa_stream_set_read_callback(stream, request, user);
    // The fields left at zero matter to playback streams alone.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = bytesOf(fragment, format);
    return waitForStream(pa_stream_connect_record(stream, source, &attr, kTimedStream), reason);
}

// Called locked, after open. The event fires once; onTimer arms it again.
void PulseConnection::every(std::chrono::microseconds period, Tick tick, void* user) {
    tick_ = tick;
    tickUser_ = user;
    period_ = static_cast<std::uint64_t>(period.count());
    timer_ = pa_context_rttime_new(context_, pa_rtclock_now() + period_, &PulseConnection::onTimer,
                                   this);
}

void PulseConnection::close() {
    if (!loop_)
        return;
    {
        Lock lock(*this);
        if (timer_)
            pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
        timer_ = nullptr;
        if (stream_) {
            // Callbacks go first: disconnecting ends the stream, a state onStreamState would
            // report as a failure.
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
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
    }
    pa_threaded_mainloop_stop(loop_); // joins libpulse's thread
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void PulseConnection::onContextState(pa_context* context, void* data) {
    auto* self = static_cast<PulseConnection*>(data);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && self->failure_)
        self->failure_(self->failureUser_, pa_strerror(pa_context_errno(context)));
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseConnection::onStreamState(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseConnection*>(data);
    // Streams keep no error of their own; the code comes from their context.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && self->failure_)
        self->failure_(self->failureUser_,
                       pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseConnection::onTimer(pa_mainloop_api*, pa_time_event* event, const struct timeval*,
                              void* data) {
    auto* self = static_cast<PulseConnection*>(data);
    self->tick_(self->tickUser_);
    // Counted from the end of the tick, so late ticks never pile up: a 20 ms period with a 3 ms
    // tick gives 23 ms between starts. The tick must not call close, which would join this very
    // thread.
    pa_context_rttime_restart(self->context_, event, pa_rtclock_now() + self->period_);
}

} // namespace canopy
