// Output through ALSA's default device (libasound) for systems where no sound
// server answers. Like the pulse output it tells the feed, each time it asks for
// sound, how much of what was written is still ahead of the speaker: ALSA's
// snd_pcm_delay, which the hardware, dmix and the plugins (pulse, PipeWire) report.
//
// A writer thread of its own waits for room in the device's buffer and fills one
// period at a time. The device's calls go through AlsaDevice, so a test can run
// one round of the writer (writeOnce) against a fake, without a device or timing.
// open() and close() come from one thread (the main thread); the feed is called
// on the writer thread.
#pragma once

#include "sound/sound_output.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace canopy {

// The calls the writer makes, as libasound names them; negative results are
// negative errno codes, as libasound gives them.
class AlsaDevice {
  public:
    virtual ~AlsaDevice() = default;
    // Opens the default playback device for interleaved float frames of `rate` Hz
    // and `channels`, buffering about `latencyMs`; false with a one-line reason.
    virtual bool open(int rate, int channels, int latencyMs, std::string& reason) = 0;
    virtual long periodFrames() = 0;     // frames per write, once open
    virtual int wait(int timeoutMs) = 0; // snd_pcm_wait: 1 room, 0 timeout, < 0 error
    virtual long avail() = 0;            // snd_pcm_avail: frames of room, or < 0
    virtual int delay(long& frames) = 0; // snd_pcm_delay: frames until a new one is heard
    virtual bool running() = 0;          // SND_PCM_STATE_RUNNING: the device plays
    virtual long write(const float* frames, long count) = 0; // snd_pcm_writei
    virtual int recover(int error) = 0; // snd_pcm_recover, silently: 0 when recovered
    virtual void close() = 0;
    virtual std::string errorText(int error) = 0; // snd_strerror
};

// The real device: libasound's "default" PCM.
std::unique_ptr<AlsaDevice> makeAlsaDevice();

class AlsaOutput final : public SoundOutput {
  public:
    // `device`: null means libasound's default device.
    explicit AlsaOutput(std::unique_ptr<AlsaDevice> device = nullptr);
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;
    ~AlsaOutput() override { close(); }

    const char* name() const override { return "ALSA"; }

    // Opens the device and starts the writer. False with a one-line reason when
    // the device cannot be opened; nothing is left open then.
    bool open(int rate, int channels, int latencyMs, OutputFeed& feed,
              std::string& reason) override;

    // The same without the writer thread: the caller drives writeOnce (tests).
    bool openWithoutWriter(int rate, int channels, int latencyMs, OutputFeed& feed,
                           std::string& reason);

    // Stops the writer and closes the device; no fill runs after it returns.
    void close() override;
    bool isOpen() const { return open_; }

    // The delay the device last gave.
    double latencySeconds() const override;

    // One round of the writer: waits for room, reads the delay, asks the feed for
    // a period and writes it. Underruns and broken-off streams are recovered; false
    // when the device failed beyond that, or kept failing for 50 recoveries with no
    // frame written (lost() is then true).
    bool writeOnce();

    // The device failed after open: no more fills come. The reason is one line,
    // valid once lost() is true.
    bool lost() const override { return lost_.load(std::memory_order_acquire); }
    const std::string& lostReason() const { return lostReason_; }
    std::string lossDescription() const override {
        return "the sound device failed (" + lostReason_ + ")";
    }

  private:
    bool recoverFrom(int error); // false (and lost) when it cannot
    void markLost(const std::string& reason);
    void run();

    std::unique_ptr<AlsaDevice> device_;
    bool open_ = false;
    OutputFeed* feed_ = nullptr;
    int rate_ = 0; // Hz
    int channels_ = 0;
    long period_ = 0;          // frames per write
    std::vector<float> block_; // one period, interleaved
    int failedRounds_ = 0;     // recoveries since a frame was last written (writer thread)
    std::thread writer_;
    std::atomic<double> queued_{-1.0}; // frames last reported ahead of the speaker, -1 none
    std::atomic<bool> stop_{false};
    std::atomic<bool> lost_{false};
    std::string lostReason_; // written once, before lost_ turns true
};

} // namespace canopy
