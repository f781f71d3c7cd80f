// AlsaOutput: libasound's default device behind AlsaDevice, and the writer that
// hands the feed snd_pcm_delay with each request. Needs libasound.
#include "sound/output_alsa.h"

#include "sound/quiet_stderr.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace canopy {
namespace {

constexpr int kWaitMs = 100;          // a device that stays silent this long is asked again
constexpr int kMostFailedRounds = 50; // recoveries in a row without a frame written
constexpr auto kRetryPause = std::chrono::milliseconds(20);

// libasound prints its own diagnostics; standard error carries only ours.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class LibasoundDevice final : public AlsaDevice {
  public:
    ~LibasoundDevice() override { close(); }

    bool open(int rate, int channels, int latencyMs, std::string& reason) override {
        snd_lib_error_set_handler(&quietAlsa);
        // Non-blocking open: a device another program holds answers "busy" at
        // once instead of holding up the start; the writes then block as usual.
        int error = snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (error >= 0)
            error = snd_pcm_nonblock(pcm_, 0);
        if (error >= 0)
            error = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED,
                                       static_cast<unsigned>(channels), static_cast<unsigned>(rate),
                                       1, static_cast<unsigned>(latencyMs) * 1000u);
        snd_pcm_uframes_t buffer = 0, period = 0;
        if (error >= 0)
            error = snd_pcm_get_params(pcm_, &buffer, &period);
        if (error < 0) {
            reason = snd_strerror(error);
            close();
            return false;
        }
        period_ = static_cast<long>(std::max<snd_pcm_uframes_t>(period, 64));
        return true;
    }
    long periodFrames() override { return period_; }
    int wait(int timeoutMs) override { return snd_pcm_wait(pcm_, timeoutMs); }
    long avail() override { return snd_pcm_avail(pcm_); }
    int delay(long& frames) override {
        snd_pcm_sframes_t d = 0;
        int error = snd_pcm_delay(pcm_, &d);
        frames = d;
        return error;
    }
    bool running() override { return snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING; }
    long write(const float* frames, long count) override {
        return snd_pcm_writei(pcm_, frames, static_cast<snd_pcm_uframes_t>(count));
    }
    int recover(int error) override {
        // snd_pcm_recover knows underruns and suspends; the pulse plugin also
        // gives -EIO when its stream broke off, which a fresh prepare mends.
        int result = snd_pcm_recover(pcm_, error, 1);
        if (result < 0 && error != -ENODEV)
            result = snd_pcm_prepare(pcm_);
        return result;
    }
    void close() override {
        if (pcm_)
            snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
    std::string errorText(int error) override { return snd_strerror(error); }

  private:
    snd_pcm_t* pcm_ = nullptr;
    long period_ = 0; // frames
};

} // namespace

std::unique_ptr<AlsaDevice> makeAlsaDevice() {
    return std::make_unique<LibasoundDevice>();
}

AlsaOutput::AlsaOutput(std::unique_ptr<AlsaDevice> device)
    : device_(device ? std::move(device) : makeAlsaDevice()) {}

bool AlsaOutput::openWithoutWriter(int rate, int channels, int latencyMs, OutputFeed& feed,
                                   std::string& reason) {
    close();
    if (!device_->open(rate, channels, latencyMs, reason))
        return false;
    feed_ = &feed;
    rate_ = rate;
    channels_ = channels;
    period_ = device_->periodFrames();
    block_.assign(static_cast<size_t>(period_ * channels_), 0.0f);
    failedRounds_ = 0;
    queued_.store(-1.0);
    lost_.store(false);
    lostReason_.clear();
    stop_.store(false);
    open_ = true;
    return true;
}

bool AlsaOutput::open(int rate, int channels, int latencyMs, OutputFeed& feed,
                      std::string& reason) {
    QuietStderr quiet; // the pulse plugin's libpulse warnings
    if (!openWithoutWriter(rate, channels, latencyMs, feed, reason))
        return false;
    try {
        writer_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        reason = "cannot start a thread for the sound";
        close();
        return false;
    }
    return true;
}

void AlsaOutput::close() {
    if (!open_)
        return;
    stop_.store(true);
    if (writer_.joinable())
        writer_.join();
    device_->close();
    open_ = false;
}

double AlsaOutput::latencySeconds() const {
    double queued = queued_.load(std::memory_order_relaxed);
    return queued >= 0.0 && rate_ > 0 ? queued / rate_ : -1.0;
}

void AlsaOutput::run() {
    while (!stop_.load(std::memory_order_relaxed) && writeOnce()) {
        // A failing device answers at once: its retries are spread over about a
        // second, which a stream the server is still setting up needs.
        if (failedRounds_ > 0)
            std::this_thread::sleep_for(kRetryPause);
    }
}

void AlsaOutput::markLost(const std::string& reason) {
    if (lost_.load(std::memory_order_relaxed))
        return;
    lostReason_ = reason;
    lost_.store(true, std::memory_order_release);
}

bool AlsaOutput::recoverFrom(int error) {
    // A device that recovers but fails again round after round is as good as gone.
    if (++failedRounds_ <= kMostFailedRounds && device_->recover(error) == 0)
        return true;
    markLost(device_->errorText(error));
    return false;
}

bool AlsaOutput::writeOnce() {
    int ready = device_->wait(kWaitMs);
    if (ready < 0)
        return recoverFrom(ready);
    long room = device_->avail();
    if (room < 0)
        return recoverFrom(static_cast<int>(room));
    if (room < period_)
        return true; // woken early; wait again

    OutputTiming timing;
    timing.now = std::chrono::steady_clock::now();
    long delay = 0;
    int error = device_->delay(delay);
    if (error < 0)
        return recoverFrom(error); // an underrun: nothing is queued after it
    // What the device holds before the frames written now: all of it unheard.
    timing.queuedFrames = static_cast<double>(std::max(delay, 0L));
    timing.playing = device_->running();
    feed_->fill(block_.data(), period_, timing);
    queued_.store(timing.queuedFrames, std::memory_order_relaxed);

    long done = 0;
    for (int failures = 0; done < period_;) {
        long n = device_->write(block_.data() + done * channels_, period_ - done);
        if (n >= 0) {
            done += n;
            failedRounds_ = 0;
        } else if (n != -EAGAIN) {
            // An underrun between the delay and the write: recovered, the rest of
            // the period goes after it. A device that keeps failing is lost.
            if (++failures > 3) {
                markLost(device_->errorText(static_cast<int>(n)));
                return false;
            }
            if (!recoverFrom(static_cast<int>(n)))
                return false;
        }
    }
    return true;
}

} // namespace canopy
