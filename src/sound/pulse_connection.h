// A client of a PulseAudio (or PipeWire-pulse) server on libpulse's threaded main
// loop: the loop and its thread, the context, one stream and one repeating timer,
// made with a time limit and torn down in the one order that is safe. The pulse
// output, the tests' monitor recorder and the benchmarks' players use it.
//
// Never starts a server. open() and close() come from one thread; libpulse runs the
// callbacks on its own thread with the main loop's lock held, and every other call
// into libpulse needs that lock (Lock).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_sample_spec;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace canopy {

class PulseConnection {
  public:
    // libpulse's thread, with the lock held: the context or the stream failed, in
    // libpulse's words.
    using Failure = void (*)(void* user, const char* reason);
    using Tick = void (*)(void* user);

    PulseConnection() = default;
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;
    ~PulseConnection() { close(); }

    // Set before open: who hears of a failure (the server going away).
    void onFailure(Failure failure, void* user);

    // Starts libpulse's thread and connects as `client` to the server (PULSE_SERVER,
    // else the usual places). False with a one-line reason when the server does not
    // answer within `timeout` or refuses; nothing is left open then. The same
    // deadline holds for waitForStream.
    bool open(const char* client, std::chrono::milliseconds timeout, std::string& reason);
    bool isOpen() const { return loop_ != nullptr; }

    // The main loop's lock for a scope.
    class Lock {
      public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* loop_;
    };

    // libpulse's thread, with the lock held: the stream wants `bytes` more (a
    // playback) or has `bytes` to read (a record).
    using Request = void (*)(pa_stream* stream, std::size_t bytes, void* user);

    // Locked: makes the connection's stream (one at most, ended with it), float
    // samples in `format`, and connects it with interpolated timing updated by
    // the server: a playback to `sink` (null: the default) whose whole path
    // aims at `latency`, or a record of `source` in fragments of `fragment`.
    // `request` is called for frames (a playback) or with frames (a record).
    // Waits until the stream is ready; false with a one-line reason when it
    // failed or open's deadline passed.
    bool connectPlayback(const char* name, const pa_sample_spec& format, const char* sink,
                         std::chrono::microseconds latency, Request request, void* user,
                         std::string& reason);
    bool connectRecord(const char* name, const pa_sample_spec& format, const char* source,
                       std::chrono::microseconds fragment, Request request, void* user,
                       std::string& reason);
    // Locked: calls `tick` on libpulse's thread every `period`, until close.
    void every(std::chrono::microseconds period, Tick tick, void* user);

    // Ends the timer, the stream (its callbacks cleared first: our own disconnect
    // is no failure) and the context, then stops and frees the loop. No callback
    // runs after it returns.
    void close();

    pa_context* context() const { return context_; }
    pa_stream* stream() const { return stream_; }

  private:
    pa_stream* makeStream(const char* name, const pa_sample_spec& format, std::string& reason);
    bool waitForStream(int connected, std::string& reason);
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* at,
                        void* self);
    std::string failureText(const char* what) const; // locked
    template <typename Ready, typename Good> bool waitUntil(Ready ready, Good good);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* timer_ = nullptr;
    std::uint64_t deadline_ = 0; // libpulse's monotonic clock, microseconds
    bool deadlinePassed_ = false;
    Failure failure_ = nullptr;
    void* failureUser_ = nullptr;
    Tick tick_ = nullptr;
    void* tickUser_ = nullptr;
    std::uint64_t period_ = 0; // microseconds
};

} // namespace canopy
