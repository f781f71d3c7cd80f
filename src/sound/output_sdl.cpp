// SdlOutput: SDL2's default audio device with float frames, and the one line that
// says its latency is not known. Needs SDL2's audio subsystem.
#include "sound/output_sdl.h"

#include "platform/report.h"
#include "sound/quiet_stderr.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace canopy {
namespace {

std::string oneLine(const char* text) {
    std::string s = text && *text ? text : "no reason given";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// SDL's ALSA driver looks for new devices on a thread that sleeps 100 ms at a time,
// and stopping SDL's audio waits for that thread to wake. After an open that found
// no device nothing needs the stop to be over, so it runs on a thread of its own
// and the show starts a tenth of a second sooner; SDL's audio starting again, and
// the program's end, wait for it.
class LateStop {
  public:
    ~LateStop() { wait(); }
    void begin() {
        wait();
        thread_ = std::thread([] {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_TLSCleanup(); // SDL frees what it keeps per thread only on its own threads
        });
    }
    void wait() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
};

LateStop lateStop;

} // namespace

bool SdlOutput::open(int rate, int channels, int latencyMs, OutputFeed& feed, std::string& reason) {
    close();
    feed_ = &feed;
    channels_ = channels;
    // The wished latency spans two device requests; SDL wants a power of two.
    int frames = latencyMs * rate / 2000;
    int bufferFrames = 256;
    while (bufferFrames * 2 <= frames && bufferFrames < 8192)
        bufferFrames *= 2;
    lateStop.wait();
    {
        QuietStderr quiet; // ALSA, under SDL, lists every device it fails to open
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            reason = oneLine(SDL_GetError());
            return false;
        }
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = static_cast<Uint16>(bufferFrames);
        want.callback = &SdlOutput::onRequest;
        want.userdata = this;
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            reason = oneLine(SDL_GetError());
            lateStop.begin();
            return false;
        }
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string name = driver ? driver : "";
    // Nothing is heard through SDL's dummy and disk drivers, so there is nothing
    // to be in time with.
    if (name != "dummy" && name != "disk")
        report("sound through SDL2 (%s), which does not report its latency: if the "
               "accents on screen lead or trail the sound, set --av-offset MS",
               name.empty() ? "unknown driver" : name.c_str());
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlOutput::close() {
    if (device_ == 0)
        return;
    QuietStderr quiet;
    SDL_CloseAudioDevice(device_); // no callback runs after this returns
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

void SdlOutput::onRequest(void* data, unsigned char* stream, int bytes) {
    auto* self = static_cast<SdlOutput*>(data);
    long frames = bytes / static_cast<long>(sizeof(float) * self->channels_);
    OutputTiming timing;
    timing.now = std::chrono::steady_clock::now();
    timing.queuedFrames = 0.0; // not known: the frames handed before start to sound now
    timing.playing = true;
    self->feed_->fill(reinterpret_cast<float*>(stream), frames, timing);
}

} // namespace canopy
