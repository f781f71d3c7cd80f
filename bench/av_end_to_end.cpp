// Sync as a viewer meets it: the real canopy draws into an X server of the
// benchmark's own (Xvfb) and plays through a private PulseAudio server's null sink.
// The screen is sampled about a thousand times a second (XShm) and the sink's
// monitor is recorded with libpulse, both stamped on CLOCK_MONOTONIC; each accent
// heard leaving the sink is matched with the flash that follows it on screen.
// First a synthetic source of the benchmark's own (a white window and a tone burst
// timed to leave together) measures what the two stamps make of simultaneity.
// Needs Xvfb, pulseaudio, lame and ALSA's pulse plugin (libasound2-plugins).
//
//   bench_av_end_to_end [--canopy PATH] [--clicks N] [--modes 60,30]
//                       [--outputs pulse,alsa,sdl2] [--offsets 0,100,-100]
//
// Outputs: "pulse" is canopy's libpulse output; "alsa" has no server to answer
// canopy's libpulse, and ALSA's default device is the pulse plugin on the private
// server; "sdl2" has ALSA's default device broken and SDL2 sent (AUDIODEV) to the
// pulse plugin, which is how a build without an ALSA output of its own plays.
// Modes: "60" is an 800 x 600 screen with llvmpipe's threads; "30" the same screen
// drawn by one llvmpipe thread, about half the frame rate. Each row gives the
// frame rate the window's title showed.
#include "bench_common.h"
#include "sound/pulse_connection.h"
#include "support/private_x_server.h"
#include "support/pulse_server.h"
#include "support/sound_test_mp3.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <pulse/pulseaudio.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 44100;    // Hz, the recording and the tracks
constexpr int kAccentBand = 67; // the score's accent band
// Seconds of tone per accent: longer than a frame at 10 fps and the analyser's
// window together, so a frame at any rate reads each accent.
constexpr double kBurst = 0.120;
// The bursts from burstTrack peak at 0.8, so a tone played straight to the sink passes this level
// about 4% into its first cycle and the threshold adds next to no delay.
constexpr float kHeardLevel = 0.2f;           // a burst has begun once a sample passes this
// Calibration shows white for 0.25 s in every 0.6 s, which leaves about 0.35 s of dark and clears
// this minimum.
constexpr double kDarkFor = 0.15;             // seconds dark before a flash's onset
// Used for the sound side, in SinkMonitor::onsets. It has to stay below the silence between
// bursts: 0.6 - 0.12 = 0.48 s in calibration and 1.0 - 0.12 = 0.88 s in the track.
constexpr double kQuiet = 0.3;                // seconds below the level (or dark) before an onset
// Shorter than the spacing of the accents (0.6 s in calibration, 1 s in the track), so when a
// flash is missing, a neighbour that is on time is too far away to be taken for it.
constexpr double kMatchWindow = 0.45;         // seconds either side of a heard accent
constexpr int kRegionW = 160, kRegionH = 120; // pixels sampled, the screen's centre
// Two thresholds give hysteresis: a level from 96 to 128 leaves flashOnsets in the state it was
// in, so a flash hovering around one value is not counted several times.
constexpr int kBright = 128, kDark = 96;      // mean level 0..255: a flash above, over below

double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Needed only by SinkMonitor::onTiming, to move PulseAudio's wall-clock timestamps onto the
// monotonic clock that the screen samples use.
double realtimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Nearest-rank percentile, so the result is one of the values and not an interpolation. With 25
// values, q = 0.5 gives ceil(12.5) = 13 and returns v[12]; q = 0.05 gives ceil(1.25) = 2 and
// returns v[1]. The clamp keeps q = 0 on the first value. The vector is taken by value because it
// gets sorted.
double percentile(std::vector<double> v, double q) {
    // An empty list has no percentile, so callers test for one before printing or casting the
    // result.
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

std::string loadAverage() {
    // The first field is the one-minute average. If it cannot be read, the text is "0.00".
    std::ifstream in("/proc/loadavg");
    double one = 0.0;
    in >> one;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", one);
    return text;
}

// [SECTION] The screen sampler

struct Sample {
    double time; // monotonic seconds: the middle of the grab
    float level; // mean of R, G and B over the region, 0..255
};

// Grabs the centre of the screen with XShm on a thread of its own, once a millisecond.
class ScreenSampler {
  public:
    // Starts the thread and blocks until it has either set up its shared image or failed, so a
    // true result means grabbing is about to begin. A false result leaves the thread joined and
    // the object ready for another start. Call stop() before starting again after a success.
    bool start(const std::string& display, std::string& error) {
        stop_ = false;
        samples_.clear();
        bool ready = false, ok = false; // guarded by m_ until start returns
        std::mutex& m = m_;
        std::condition_variable cv;
        thread_ = std::thread([&, display] {
            Display* dpy = XOpenDisplay(display.c_str());
            XShmSegmentInfo shm{};
            XImage* image = nullptr;
            if (dpy && XShmQueryExtension(dpy)) {
                int screen = DefaultScreen(dpy);
                image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), 24, ZPixmap, nullptr, &shm,
                                        kRegionW, kRegionH);
            }
            if (image) {
                shm.shmid =
                    shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kRegionH,
                           IPC_CREAT | 0600);
                // Both pointers must name the segment: Xlib writes the grabbed pixels through the
                // image, and shmaddr is what shmdt releases at the end.
                shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
                shm.readOnly = False;
                XShmAttach(dpy, &shm);
                // XSync waits until the server has handled the attach request. Only then is the
                // segment marked for removal, which lets the kernel free it even if this program
                // dies early.
                XSync(dpy, False);
                shmctl(shm.shmid, IPC_RMID, nullptr); // goes when both detach
            }
            bool grabbing = image != nullptr;
            {
                std::lock_guard lock(m);
                ready = true;
                ok = grabbing;
                cv.notify_all(); // start() returns after this; its locals go with it
            }
            if (grabbing) {
                int screen = DefaultScreen(dpy);
                // On the 800 x 600 screen the region's corner is at ((800 - 160) / 2, (600 - 120)
                // / 2) = (320, 240).
                int x = (DisplayWidth(dpy, screen) - kRegionW) / 2;
                int y = (DisplayHeight(dpy, screen) - kRegionH) / 2;
                double next = monotonicNow();
                std::vector<Sample> local;
                // Room for 200 s at a thousand grabs a second, so that a run does not stop to move
                // the vector, which would show up as a gap between samples.
                local.reserve(200000);
                while (!stop_.load()) {
                    double before = monotonicNow();
                    // This is a round trip to the server, and the copy happens somewhere between
                    // the two clock readings. The midpoint is thus wrong by at most half of the
                    // call's duration.
                    XShmGetImage(dpy, RootWindow(dpy, screen), image, x, y, AllPlanes);
                    double after = monotonicNow();
                    long sum = 0;
                    // Every second pixel of every second row is enough for a mean: 80 x 60 = 4800
                    // pixels of four bytes, of which the first three are colour. Their order does
                    // not matter to a sum.
                    for (int row = 0; row < kRegionH; row += 2) {
                        auto* line = reinterpret_cast<const unsigned char*>(
                            image->data + row * image->bytes_per_line);
                        for (int col = 0; col < kRegionW; col += 2)
                            sum += line[4 * col] + line[4 * col + 1] + line[4 * col + 2];
                    }
                    // A white region sums to 4800 x 3 x 255 = 3,672,000, and dividing by 3 x 80 x
                    // 60 = 14,400 brings that back to 255.
                    float level =
                        static_cast<float>(sum) / (3.0f * (kRegionW / 2) * (kRegionH / 2));
                    local.push_back({0.5 * (before + after), level});
                    // The schedule advances by fixed steps, so the time a grab takes does not add
                    // to the period.
                    next += 0.001;
                    double now = monotonicNow();
                    // When a grab overran its slot the schedule restarts from now. Otherwise the
                    // loop would make up the lost slots with a run of grabs without pauses.
                    if (next < now)
                        next = now;
                    else
                        sleepSeconds(next - now);
                }
                // The samples stay local to the thread until here, so the grabbing loop takes no
                // lock.
                std::lock_guard lock(m_);
                samples_ = std::move(local);
                XShmDetach(dpy, &shm);
                XDestroyImage(image);
                shmdt(shm.shmaddr);
            }
            if (dpy)
                XCloseDisplay(dpy);
        });
        std::unique_lock lock(m);
        // The predicate covers a thread that has set ready before this wait begins; its
        // notification alone would have been lost.
        cv.wait(lock, [&] { return ready; });
        if (!ok) {
            lock.unlock();
            thread_.join();
            error = "no XShm on " + display;
            return false;
        }
        return true;
    }

    // Joining first means the thread has handed over its samples and nothing else touches them.
    // The joinable test makes this harmless after a failed start or a second call, and calibrate
    // relies on that.
    std::vector<Sample> stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return samples_;
    }

  private:
    std::mutex m_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<Sample> samples_;
};

// Where the region turns bright after at least kDarkFor of dark: the middle between
// the last dark grab and the first bright one. When those two are more than
// kLongestGap apart (the sampler was not scheduled) the onset is too vague to
// count and is left out; `vague` counts those.
constexpr double kLongestGap = 0.004; // seconds
// With the last dark grab at 12.3000 and the first bright one at 12.3010, the onset is 12.3005,
// give or take half a millisecond. The loop starts at 1 because each onset needs the sample before
// it.
std::vector<double> flashOnsets(const std::vector<Sample>& samples, int* vague = nullptr) {
    std::vector<double> onsets;
    // A recording that begins in the middle of a flash has no known onset, so nothing counts until
    // the level has dropped below kDark once.
    bool bright = true; // until dark has been seen
    double darkSince = 0.0;
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (!bright && s.level > kBright) {
            // A brightening after a shorter dark spell is not an onset, but it still sets bright,
            // so the dark time is measured afresh from the next drop.
            if (s.time - darkSince >= kDarkFor) {
                if (s.time - samples[i - 1].time <= kLongestGap)
                    onsets.push_back(0.5 * (samples[i - 1].time + s.time));
                else if (vague)
                    ++*vague;
            }
            bright = true;
        } else if (bright && s.level < kDark) {
            bright = false;
            darkSince = s.time;
        }
    }
    return onsets;
}

// Counts intervals, not samples: 1001 grabs spanning one second are 1000 per second. Fewer than
// two samples span no time, hence the early return.
double sampleRate(const std::vector<Sample>& samples) {
    if (samples.size() < 2)
        return 0.0;
    return static_cast<double>(samples.size() - 1) / (samples.back().time - samples.front().time);
}

// [SECTION] The sink's monitor

// Records "null.monitor" with 5 ms fragments and asks for fresh timing every 10 ms.
// Each timing update dates recorded frame 0: the moment (monotonic) it left the
// sink is timestamp + sink latency - source latency - frames written so far / rate.
// Errors in an update only ever make it late, so each second's low percentile is
// the estimate for that second.
class SinkMonitor {
  public:
    ~SinkMonitor() { stop(); }

    bool start(std::string& error) {
        if (!connection_.open("bench_monitor", std::chrono::seconds(10), error))
            return false;
        bool recording = false;
        {
            canopy::PulseConnection::Lock lock(connection_);
            pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
            recording = connection_.connectRecord("monitor", format, "null.monitor",
                                                  std::chrono::milliseconds(5),
                                                  &SinkMonitor::onRead, this, error);
            if (recording)
                connection_.every(std::chrono::milliseconds(10), &SinkMonitor::onTimer, this);
        }
        if (!recording)
            connection_.close();
        return recording;
    }

    void stop() { connection_.close(); }

    // Monotonic seconds at which each burst recorded after `from` left the sink.
    std::vector<double> onsets(double from) {
        std::vector<float> samples;
        std::map<long, double> low; // second -> frame 0's departure
        long base = 0;              // frame number of samples[0]
        {
            canopy::PulseConnection::Lock lock(connection_);
            for (auto& [second, list] : anchors_)
                low[second] = percentile(list, 0.1);
            if (!low.empty()) {
                long wanted = static_cast<long>((from - low.begin()->second - 1.0) * kRate);
                long first = std::max(wanted - samplesBase_, 0L);
                if (first < static_cast<long>(samples_.size()))
                    samples.assign(samples_.begin() + first, samples_.end());
                base = samplesBase_ + first;
            }
        }
        std::vector<double> found;
        if (low.empty())
            return found;
        auto zeroNear = [&](double t) {
            auto it = low.lower_bound(static_cast<long>(std::floor(t)));
            if (it == low.end())
                --it;
            return it->second;
        };
        double zero = low.begin()->second;
        long last = -kRate;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(samples[i]) <= kHeardLevel)
                continue;
            long n = base + static_cast<long>(i);
            if (n - last > static_cast<long>(kQuiet * kRate)) {
                double offset = static_cast<double>(n) / kRate;
                double t = zeroNear(zero + offset) + offset;
                if (t >= from)
                    found.push_back(t);
            }
            last = n;
        }
        return found;
    }

    // Drops what was recorded so far (the frames keep their numbers).
    void forget() {
        canopy::PulseConnection::Lock lock(connection_);
        samplesBase_ += static_cast<long>(samples_.size());
        samples_.clear();
    }

  private:
    static void onTimer(void* data) {
        auto* self = static_cast<SinkMonitor*>(data);
        if (pa_operation* op = pa_stream_update_timing_info(self->connection_.stream(),
                                                            &SinkMonitor::onTiming, self))
            pa_operation_unref(op);
    }
    static void onTiming(pa_stream* stream, int success, void* data) {
        auto* self = static_cast<SinkMonitor*>(data);
        const pa_timing_info* info = success ? pa_stream_get_timing_info(stream) : nullptr;
        if (!info || info->write_index_corrupt || !info->synchronized_clocks)
            return;
        double wallToMono = monotonicNow() - realtimeNow();
        double stamp = static_cast<double>(info->timestamp.tv_sec) +
                       static_cast<double>(info->timestamp.tv_usec) * 1e-6 + wallToMono;
        double zero = stamp + static_cast<double>(info->sink_usec) * 1e-6 -
                      static_cast<double>(info->source_usec) * 1e-6 -
                      static_cast<double>(info->write_index) / sizeof(float) / kRate;
        self->anchors_[static_cast<long>(std::floor(stamp))].push_back(zero);
    }
    static void onRead(pa_stream* stream, size_t, void* data) {
        auto* self = static_cast<SinkMonitor*>(data);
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
                self->samples_.insert(self->samples_.end(), count, 0.0f);
            }
            pa_stream_drop(stream);
        }
    }

    canopy::PulseConnection connection_;
    // Guarded by the main loop's lock.
    std::vector<float> samples_;
    long samplesBase_ = 0;                        // frame number of samples_[0]
    std::map<long, std::vector<double>> anchors_; // second of the update -> frame 0's departure
};

// [SECTION] The synthetic source

// Plays `pcm` (mono float) on the private server and, while it plays, reports the
// stream's position as the sink plays it (libpulse's interpolated stream time).
class TonePlayer {
  public:
    ~TonePlayer() { stop(); }

    bool start(std::vector<float> pcm) {
        pcm_ = std::move(pcm);
        std::string error;
        if (!connection_.open("bench_source", std::chrono::seconds(10), error))
            return false;
        bool playing = false;
        {
            canopy::PulseConnection::Lock lock(connection_);
            pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
            playing =
                connection_.connectPlayback("source", format, "null", std::chrono::milliseconds(40),
                                            &TonePlayer::onWrite, this, error);
        }
        if (!playing)
            connection_.close();
        return playing;
    }

    // Seconds of the stream the sink has played, or -1 before timing is known.
    double played() {
        if (!connection_.isOpen())
            return -1.0;
        pa_usec_t usec = 0;
        canopy::PulseConnection::Lock lock(connection_);
        int result = pa_stream_get_time(connection_.stream(), &usec);
        return result == 0 ? static_cast<double>(usec) * 1e-6 : -1.0;
    }

    void stop() { connection_.close(); }

  private:
    static void onWrite(pa_stream* stream, size_t bytes, void* data) {
        auto* self = static_cast<TonePlayer*>(data);
        std::vector<float> out(bytes / sizeof(float), 0.0f);
        for (float& v : out) {
            if (self->position_ < self->pcm_.size())
                v = self->pcm_[self->position_];
            ++self->position_;
        }
        pa_stream_write(stream, out.data(), out.size() * sizeof(float), nullptr, 0,
                        PA_SEEK_RELATIVE);
    }

    canopy::PulseConnection connection_;
    std::vector<float> pcm_;
    size_t position_ = 0; // samples written (libpulse's thread)
};

// Makes silence with a tone of kBurst seconds at each time in `at`, which must not be negative.
// Each burst starts at phase zero, so it rises without a jump, and one that runs past the end of
// the track is cut off there.
std::vector<float> burstTrack(const std::vector<double>& at, double length) {
    std::vector<float> pcm(static_cast<size_t>(length * kRate), 0.0f);
    const double hz = canopy_test::bandHz(kAccentBand);
    for (double t : at) {
        size_t first = static_cast<size_t>(std::lround(t * kRate));
        for (size_t n = 0; n < static_cast<size_t>(kBurst * kRate) && first + n < pcm.size(); ++n)
            pcm[first + n] =
                static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * hz * n / kRate));
    }
    return pcm;
}

// [SECTION] Matching and the table

struct Figures {
    size_t heard = 0;
    int vague = 0;               // flashes left out: the sampler missed their edge
    // Holds matched accents only, so its size against `heard` is the share of accents that had a
    // flash.
    std::vector<double> offsets; // ms, flash minus heard accent
};

Figures match(const std::vector<double>& heard, const std::vector<double>& flashes) {
    Figures f;
    f.heard = heard.size();
    for (double h : heard) {
        double best = 1e9;
        for (double s : flashes)
            if (std::abs(s - h) < std::abs(best - h))
                best = s;
        if (std::abs(best - h) <= kMatchWindow)
            f.offsets.push_back((best - h) * 1000.0);
    }
    return f;
}

std::string describe(const Figures& f) {
    char text[128];
    // Handled apart because the percentiles of an empty list are NAN.
    if (f.offsets.empty()) {
        std::snprintf(text, sizeof text, "%3zu/%-3zu  no flash within %.0f ms", size_t{0}, f.heard,
                      kMatchWindow * 1000);
        return text;
    }
    std::snprintf(text, sizeof text, "%3zu/%-3zu  %+7.1f  %+7.1f .. %+7.1f  %2d", f.offsets.size(),
                  f.heard, percentile(f.offsets, 0.5), percentile(f.offsets, 0.05),
                  percentile(f.offsets, 0.95), f.vague);
    return text;
}

// Flashes a white window over the screen as each burst of `track` leaves the sink.
Figures calibrate(const std::string& display, SinkMonitor& monitor, double& grabRate) {
    Figures none;
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return none;
    int screen = DefaultScreen(dpy);
    XSetWindowAttributes attributes{};
    // Keeps a window manager, if there is one, from moving or framing the window, so it covers the
    // sampled centre.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(dpy, screen);
    Window window = XCreateWindow(
        dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(DisplayWidth(dpy, screen)),
        static_cast<unsigned>(DisplayHeight(dpy, screen)), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy, window);
    GC gc = XCreateGC(dpy, window, 0, nullptr);
    auto fill = [&](unsigned long pixel) {
        XSetForeground(dpy, gc, pixel);
        XFillRectangle(dpy, window, gc, 0, 0, static_cast<unsigned>(DisplayWidth(dpy, screen)),
                       static_cast<unsigned>(DisplayHeight(dpy, screen)));
        // Waits until the server has processed the fill; without it the request could sit in
        // Xlib's buffer and the flash would come late.
        XSync(dpy, False);
    };
    fill(BlackPixel(dpy, screen));

    std::vector<double> bursts;
    // Twenty bursts, at 1.5, 2.1 and so on up to 12.9 s. The lead-in gives the stream time to
    // start and report its timing.
    for (int i = 0; i < 20; ++i)
        bursts.push_back(1.5 + 0.6 * i);
    ScreenSampler sampler;
    std::string error;
    TonePlayer player;
    // Taken before anything starts, so that each burst played below is dated after it. If the
    // sampler fails, the player is not started at all.
    double from = monotonicNow();
    if (!sampler.start(display, error) || !player.start(burstTrack(bursts, bursts.back() + 1.0))) {
        std::fprintf(stderr, "bench_av_end_to_end: calibration: %s\n",
                     error.empty() ? "cannot play the bursts" : error.c_str());
        sampler.stop();
        XCloseDisplay(dpy);
        return none;
    }
    size_t next = 0;
    double whiteSince = -1.0;
    // A limit of 12.9 + 5 = 17.9 s, in case the position never arrives: played() then stays at -1
    // and no burst would come due.
    double end = monotonicNow() + bursts.back() + 5.0;
    while (monotonicNow() < end && (next < bursts.size() || whiteSince >= 0.0)) {
        double played = player.played();
        // Compares the position the sink has reached, not the samples handed over, so the buffer's
        // 40 ms are already accounted for.
        if (next < bursts.size() && played >= bursts[next]) {
            fill(WhitePixel(dpy, screen));
            whiteSince = monotonicNow();
            ++next;
        } else if (whiteSince >= 0.0 && monotonicNow() - whiteSince > 0.25) {
            fill(BlackPixel(dpy, screen));
            whiteSince = -1.0;
        }
        sleepSeconds(0.0002);
    }
    // Lets the last burst reach the recording before it is evaluated.
    sleepSeconds(0.5);
    std::vector<Sample> samples = sampler.stop();
    player.stop();
    XDestroyWindow(dpy, window);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    grabRate = sampleRate(samples);
    int vague = 0;
    std::vector<double> flashes = flashOnsets(samples, &vague);
    Figures figures = match(monitor.onsets(from), flashes);
    figures.vague = vague;
    return figures;
}

// [SECTION] Canopy's runs

struct Mode {
    std::string name;        // "60" or "30"
    int llvmpipeThreads = 0; // 0: llvmpipe's own choice
};

struct Output {
    std::string name;
    std::vector<std::string> env; // NAME=value for the program
};

// The frame rate canopy's title shows (frames in the last second), or 0.
int titleRate(Display* dpy) {
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    int rate = 0;
    // Looks at the root's direct children, where a program's window sits when no window manager
    // reparents it. XQueryTree's list and each name belong to the caller and are freed here.
    if (XQueryTree(dpy, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(dpy, children[i], &name) && name) {
                char* end = nullptr;
                long value = std::strtol(name, &end, 10);
                // Only a title that is a number from end to end counts: "60" is taken, "60 fps" is
                // not.
                if (end != name && *end == '\0' && value > 0)
                    rate = static_cast<int>(value);
                XFree(name);
            }
        }
        if (children)
            XFree(children);
    }
    return rate;
}

struct RunResult {
    Figures figures;
    int fps = 0;
    std::string said; // the program's first line on standard error
    double grabRate = 0.0;
};

// One row of the table: starts the sampler, launches the program with the output's environment,
// waits until enough accents have left the sink, ends the program, and only then matches sound
// with picture. If the sampler cannot start, the reason goes into `said` and the other figures
// stay zero.
RunResult runCanopy(const std::string& canopy, const std::string& display, const Mode& mode,
                    const Output& output, int offset, const std::string& track, int clicks,
                    double startAt, const std::string& dir, SinkMonitor& monitor) {
    RunResult result;
    // Drops the earlier runs' sound, which keeps memory small and the repeated scans in the loop
    // below short.
    monitor.forget();
    ScreenSampler sampler;
    std::string error;
    if (!sampler.start(display, error)) {
        result.said = error;
        return result;
    }
    std::string log = dir + "/canopy.log";
    double from = monotonicNow();
    pid_t pid = fork();
    if (pid == 0) {
        // Truncated for each run, so the line read at the end comes from this run.
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = ::open("/dev/null", O_WRONLY);
        if (out >= 0 && null >= 0) {
            dup2(null, 1); // the curve loader's lines
            dup2(out, 2);
        }
        setenv("DISPLAY", display.c_str(), 1);
        if (mode.llvmpipeThreads > 0)
            setenv("LP_NUM_THREADS", std::to_string(mode.llvmpipeThreads).c_str(), 1);
        // Set in the child only, so one output's settings do not reach the next run. These replace
        // inherited values, among them the PULSE_SERVER that main sets.
        for (const std::string& e : output.env) {
            // Splits at the first '=', which each entry must contain; a value may hold more of
            // them.
            size_t eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::string start = std::to_string(startAt);
        std::string av = std::to_string(offset);
        execl(canopy.c_str(), canopy.c_str(), "--music", track.c_str(), "--start", start.c_str(),
              "--seed", "1", "--av-offset", av.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* dpy = XOpenDisplay(display.c_str());
    std::vector<double> rates;
    // With 25 accents the run is given up after 30 + 25 = 55 s, whatever has been heard.
    double deadline = monotonicNow() + 30.0 + clicks * 1.0;
    size_t heard = 0;
    double lastHeard = 0.0;
    while (monotonicNow() < deadline) {
        sleepSeconds(0.5);
        std::vector<double> got = monitor.onsets(from);
        if (got.size() > heard) {
            heard = got.size();
            lastHeard = monotonicNow();
        }
        // The title is read only once sound has been heard, which keeps the program's loading time
        // out of the frame rate.
        if (dpy && heard > 0) {
            int r = titleRate(dpy);
            if (r > 0)
                rates.push_back(r);
        }
        // Enough accents are not the end yet: a further second without a new one leaves time for
        // the flash that follows the last accent.
        if (static_cast<int>(heard) >= clicks && monotonicNow() - lastHeard > 1.0)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The child has been reaped by this waitpid, so its pid must not be signalled below.
            pid = -1;
            break;
        }
    }
    if (dpy)
        XCloseDisplay(dpy);
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::vector<Sample> samples = sampler.stop();
    result.grabRate = sampleRate(samples);
    int vague = 0;
    // The flashes are read from the whole run, including the program's start; those far from any
    // accent drop out in match.
    std::vector<double> flashes = flashOnsets(samples, &vague);
    result.figures = match(monitor.onsets(from), flashes);
    result.figures.vague = vague;
    // The median of the readings, so a few slow seconds do not decide the figure. 0 means that no
    // title showed a number.
    result.fps = rates.empty() ? 0 : static_cast<int>(percentile(rates, 0.5));
    std::ifstream in(log);
    std::getline(in, result.said);
    return result;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    // Empty items are dropped, so "60,,30," gives 60 and 30.
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

} // namespace

int main(int argc, char** argv) {
    if (canopy_bench::askedForHelp(
            argc, argv,
            "usage: bench_av_end_to_end [--canopy PATH] [--clicks N] [--modes 60,30] "
            "[--outputs pulse,alsa,sdl2] [--offsets 0,100,-100]\n"
            "Measures what a viewer sees: the real canopy in an Xvfb of its own, the screen "
            "grabbed and a private PulseAudio sink's monitor recorded, the flashes matched to "
            "the accents heard. Writes in a folder under TMPDIR.\n"))
        return 0;
    std::string canopy = std::filesystem::path(argv[0]).parent_path() / "canopy";
    int clicks = 25;
    std::vector<std::string> modeNames = {"60", "30"};
    std::vector<std::string> outputNames = {"pulse", "alsa", "sdl2"};
    std::vector<int> offsets = {0, 100, -100};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        if (option == "--canopy")
            canopy = value;
        else if (option == "--clicks")
            clicks = std::max(3, std::atoi(value.c_str()));
        else if (option == "--modes")
            modeNames = splitList(value);
        else if (option == "--outputs")
            outputNames = splitList(value);
        else if (option == "--offsets") {
            offsets.clear();
            for (const std::string& o : splitList(value))
                offsets.push_back(std::atoi(o.c_str()));
        } else {
            std::fprintf(stderr,
                         "usage: bench_av_end_to_end [--canopy PATH] [--clicks N] [--modes 60,30] "
                         "[--outputs pulse,alsa,sdl2] [--offsets 0,100,-100]\n");
            return 2;
        }
    }
    if (!canopy_test::PrivatePulseServer::installed()) {
        std::fprintf(stderr, "bench_av_end_to_end: pulseaudio is not installed\n");
        return 1;
    }
    const canopy_bench::ScratchFolder scratch("bench_av_end_to_end");
    if (scratch.path().empty()) {
        std::fprintf(stderr, "bench_av_end_to_end: cannot make a folder under TMPDIR\n");
        return 1;
    }
    const std::filesystem::path dir = scratch.path();

    // The accents: bursts of band 67 a second apart, from two seconds after the start.
    const double startAt = 10.0;
    std::vector<double> at;
    for (int i = 0; i < clicks; ++i)
        at.push_back(startAt + 2.0 + i);
    std::vector<float> pcm = burstTrack(at, at.back() + 2.0);
    std::string track = canopy_test::makeMp3(dir.string(), "accents", kRate, 1, pcm);
    if (track.empty()) {
        std::fprintf(stderr, "bench_av_end_to_end: cannot make the track with lame\n");
        return 1;
    }

    std::filesystem::path pulseDir = dir / "pulse";
    std::filesystem::create_directories(pulseDir);
    canopy_test::PrivatePulseServer server(pulseDir.string());
    if (!server.running()) {
        std::fprintf(stderr, "bench_av_end_to_end: the private server did not start (see %s)\n",
                     server.log().c_str());
        return 1;
    }
    setenv("PULSE_SERVER", server.server().c_str(), 1);

    // ALSA's configuration for the program, in a home folder of its own each.
    auto home = [&](const std::string& name, const std::string& asoundrc) {
        std::filesystem::path h = dir / name;
        std::filesystem::create_directories(h);
        std::ofstream(h / ".asoundrc") << asoundrc;
        return h.string();
    };
    const std::string pulsePcm = "{ type pulse\n  server \"" + server.server() + "\" }\n";
    const std::string alsaHome =
        home("home_alsa", "pcm.!default " + pulsePcm + "ctl.!default " + pulsePcm);
    const std::string sdlHome =
        home("home_sdl2", "pcm.!default { type hw card 99 }\npcm.bench_pulse " + pulsePcm);
    const std::string noServer = "PULSE_SERVER=unix:/nonexistent/pulse";
    std::map<std::string, Output> known = {
        {"pulse", {"pulse", {"PULSE_SERVER=" + server.server(), "SDL_AUDIODRIVER=none-such"}}},
        {"alsa", {"alsa", {noServer, "HOME=" + alsaHome, "SDL_AUDIODRIVER=none-such"}}},
        {"sdl2",
         {"sdl2", {noServer, "HOME=" + sdlHome, "SDL_AUDIODRIVER=alsa", "AUDIODEV=bench_pulse"}}},
    };

    SinkMonitor monitor;
    std::string error;
    if (!monitor.start(error)) {
        std::fprintf(stderr, "bench_av_end_to_end: cannot record the monitor: %s\n", error.c_str());
        return 1;
    }
    {
        // A freshly started server holds its first playback stream back for a while.
        TonePlayer warmUp;
        warmUp.start(std::vector<float>(kRate, 0.0f));
        sleepSeconds(3.0);
    }

    canopy_test::PrivateXServer xserver("800x600x24");
    if (xserver.display().empty()) {
        std::fprintf(stderr, "bench_av_end_to_end: Xvfb did not start\n");
        return 1;
    }
    double grabRate = 0.0;
    Figures calibration = calibrate(xserver.display(), monitor, grabRate);
    std::printf("calibration, a white window and a tone burst leaving together: %s ms  "
                "(screen grabbed at %.0f Hz)\n",
                describe(calibration).c_str(), grabRate);
    std::printf("canopy: %s\n", canopy.c_str());
    std::printf(
        "mode  fps  output  av-offset  flashes  median      p5 ..    p95 ms  load  grabs/s  "
        "said\n");
    std::fflush(stdout);
    for (const std::string& modeName : modeNames) {
        Mode mode{modeName, modeName == "30" ? 1 : 0};
        for (const std::string& name : outputNames) {
            auto it = known.find(name);
            if (it == known.end()) {
                std::fprintf(stderr, "bench_av_end_to_end: no output called %s\n", name.c_str());
                continue;
            }
            for (int offset : offsets) {
                std::string load = loadAverage();
                RunResult r = runCanopy(canopy, xserver.display(), mode, it->second, offset, track,
                                        clicks, startAt, dir.string(), monitor);
                std::printf("%-4s  %3d  %-6s  %+9d  %s  %5s  %7.0f  %s\n", mode.name.c_str(), r.fps,
                            name.c_str(), offset, describe(r.figures).c_str(), load.c_str(),
                            r.grabRate, r.said.c_str());
                std::fflush(stdout);
            }
        }
    }
    monitor.stop();
    return 0;
}
