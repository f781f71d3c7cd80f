// SdlSoundSystem: set-up, the pulse, SDL2 or silent steady-clock output, the one
// channel, and the live analyser. SDL's audio subsystem only; GLFW keeps the window.
#include "sound/sound_sdl.h"

#include "audio/audio_analysis.h"
#include "platform/report.h"
#include "sound/sound_stream.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace canopy {
namespace {

// The audio libraries print their own diagnostics (ALSA lists every failed
// device when there is no card); standard error carries only ours, so fd 2 points
// at /dev/null while SDL opens or closes its audio.
class QuietStderr {
  public:
    // Flushing first sends text already buffered to the real standard error; left in the buffer,
    // it would follow the new fd 2 into /dev/null.
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Without a saved copy fd 2 could not be put back, so when either call fails standard
        // error stays as it was.
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, 2);
        if (null >= 0)
            ::close(null);
    }
    // Runs at the end of the scope, early returns included. The flush comes before the restore so
    // that text buffered meanwhile still goes to /dev/null. Keep these scopes short and call
    // report() after them: fd 2 belongs to the whole process, so other threads are silenced too.
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

// Null or empty text becomes a stock phrase, and line breaks become spaces, so a report stays on
// one line.
std::string oneLine(const char* text) {
    std::string s = text && *text ? text : "no reason given";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// Shorter than the 20 ms that silentTick hands ahead, so the playhead does not reach its limit
// between two ticks that come on time.
constexpr auto kSilentTick = std::chrono::milliseconds(5);

} // namespace

bool SdlSoundSystem::setBufferSize(int milliseconds) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    // The upper bound also keeps init's product in range: 2000 ms at 192000 Hz gives 384,000,000,
    // which fits an int.
    if (milliseconds < 10 || milliseconds > 2000)
        return fail(kSoundInvalidParameter);
    bufferMilliseconds_ = milliseconds;
    error_ = kSoundOk;
    return true;
}

bool SdlSoundSystem::setOutput(int output) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    if (output != kSoundOutputNone && output != kSoundOutputSystem)
        return fail(kSoundInvalidParameter);
    output_ = output;
    error_ = kSoundOk;
    return true;
}

// Checks the value and stores nothing.
bool SdlSoundSystem::setDriver(int driver) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    if (driver != kSoundDefaultDriver)
        return fail(kSoundInvalidParameter);
    error_ = kSoundOk;
    return true;
}

// Accepts 0 to 6 and stores nothing; the choice has no effect on the output.
bool SdlSoundSystem::setMixer(int mixer) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    if (mixer < 0 || mixer > 6)
        return fail(kSoundInvalidParameter);
    error_ = kSoundOk;
    return true;
}

bool SdlSoundSystem::setPulseAllowed(bool allowed) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    pulseAllowed_ = allowed;
    error_ = kSoundOk;
    return true;
}

bool SdlSoundSystem::setAlsaAllowed(bool allowed) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    alsaAllowed_ = allowed;
    error_ = kSoundOk;
    return true;
}

// Tries the outputs in turn and falls back to the silent one, so a missing audio device is not a
// failure. It returns false for a repeated init, bad parameters, or a silent thread that cannot
// start.
bool SdlSoundSystem::init(int mixRate, int maxChannels, unsigned flags) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    if (mixRate < 8000 || mixRate > 192000 || maxChannels < 1 || flags != 0)
        return fail(kSoundInvalidParameter);
    // Rate and channels are set before an output opens, because its fills may run on another
    // thread while init is still going on.
    deviceRate_ = mixRate;
    deviceChannels_ = 2;
    // The wished latency spans two device requests; SDL wants a power of two.
    int frames = bufferMilliseconds_ * mixRate / 2000;
    // Finds the largest power of two from 256 to 8192 that fits in half the latency. With 200 ms
    // at 44100 Hz, frames is 4410 and the result 4096; with 10 ms at 8000 Hz it is 40 and the
    // result stays 256.
    bufferFrames_ = 256;
    while (bufferFrames_ * 2 <= frames && bufferFrames_ < 8192)
        bufferFrames_ *= 2;

    silent_ = true;
    backend_ = SoundBackend::Silent;
    lastQueued_ = -1.0; // no output thread runs yet
    if (output_ == kSoundOutputSystem) {
        // The pulse server and ALSA report their latency, so they come first; SDL2
        // covers what ALSA cannot reach (JACK, sndio, a broken ALSA set-up) but
        // cannot tell how late its sound is heard. Without any, the line says
        // SDL2's reason.
        bool pulse = false;
        bool alsa = false;
        if (pulseAllowed_) {
            // The inner block ends the silencing before any report() below.
            QuietStderr quiet; // libpulse's own warnings (no home folder, no runtime folder)
            std::string pulseReason;
            pulse = pulse_.open(deviceRate_, deviceChannels_, bufferMilliseconds_,
                                &SdlSoundSystem::timedFill, this, pulseReason);
        }
        if (!pulse && alsaAllowed_) {
            QuietStderr quiet; // the pulse plugin's libpulse warnings
            std::string alsaReason;
            alsa = alsa_.open(deviceRate_, deviceChannels_, bufferMilliseconds_,
                              &SdlSoundSystem::timedFill, this, alsaReason);
        }
        std::string reason;
        if (pulse) {
            backend_ = SoundBackend::Pulse;
        } else if (alsa) {
            backend_ = SoundBackend::Alsa;
        } else if (openDevice(reason)) {
            backend_ = SoundBackend::Sdl;
            const char* driver = SDL_GetCurrentAudioDriver();
            std::string name = driver ? driver : "";
            // Nothing is heard through SDL's dummy and disk drivers, so there is
            // nothing to be in time with.
            if (name != "dummy" && name != "disk")
                report("sound through SDL2 (%s), which does not report its latency: if the "
                       "accents on screen lead or trail the sound, set --av-offset MS",
                       name.empty() ? "unknown driver" : name.c_str());
        } else {
            report("sound is off: no audio device (%s)", reason.c_str());
        }
        silent_ = backend_ == SoundBackend::Silent;
    }
    // std::thread throws when the system cannot create a thread; that becomes an error code here,
    // and initialised_ stays false so init can be tried again.
    if (silent_) {
        try {
            startSilentOutput();
        } catch (const std::system_error&) {
            return fail(kSoundInitFailed);
        }
    } else if (backend_ == SoundBackend::Sdl) {
        // SDL opens a device paused, so this call is what starts its callbacks.
        SDL_PauseAudioDevice(device_, 0);
    }
    initialised_ = true;
    lastPlayhead_ = 0.0;
    error_ = kSoundOk;
    return true;
}

// On failure the audio subsystem is shut down again and device_ is 0, which close() reads as
// nothing to release.
bool SdlSoundSystem::openDevice(std::string& reason) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = oneLine(SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = deviceRate_;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(deviceChannels_);
    want.samples = static_cast<Uint16>(bufferFrames_);
    want.callback = &SdlSoundSystem::deviceCallback;
    want.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        // The message is copied before SDL_QuitSubSystem, since later SDL calls may replace it.
        reason = oneLine(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL may settle on another request size than the one wished for, so the real one is kept.
    bufferFrames_ = have.samples;
    return true;
}

// No silent thread may be running when this is called: assigning to a joinable std::thread ends
// the program. init runs before any exists, and keepOutputAlive comes here only from the pulse or
// ALSA backend.
void SdlSoundSystem::startSilentOutput() {
    {
        // A previous close() leaves the flag true, which would end the new thread at once.
        std::lock_guard lock(silentWakeLock_);
        silentStop_ = false;
    }
    silentThread_ = std::thread([this] {
        std::unique_lock lock(silentWakeLock_);
        while (!silentStop_) {
            // The tick runs without the wake lock, so close() can set the stop flag meanwhile and
            // this thread never holds silentWakeLock_ and mixLock_ together.
            lock.unlock();
            silentTick(Clock::now());
            lock.lock();
            // An early or spurious wake does no harm, because silentTick measures the time passed
            // instead of counting ticks.
            silentWake_.wait_for(lock, kSilentTick);
        }
    });
}

void SdlSoundSystem::deviceCallback(void* self, unsigned char* stream, int bytes) {
    auto* system = static_cast<SdlSoundSystem*>(self);
    // A frame is one float per channel, 8 bytes in stereo, so 32768 bytes are 4096 frames.
    long frames = bytes / static_cast<long>(sizeof(float) * system->deviceChannels_);
    system->mix(reinterpret_cast<float*>(stream), frames, Clock::now(), 0.0, true);
}

void SdlSoundSystem::timedFill(void* self, float* out, long frames, const PulseTiming& timing) {
    auto* layer = static_cast<SdlSoundSystem*>(self);
    layer->mix(out, frames, timing.now, timing.queuedFrames, timing.playing);
    // mix() has released mixLock_ by now. Taking it around that call would deadlock, as std::mutex
    // is not recursive.
    std::lock_guard lock(layer->mixLock_);
    layer->lastQueued_ = timing.queuedFrames;
}

// Extrapolates from the last mark at the device rate. With 10000 frames heard at the mark and 10
// ms gone at 44100 Hz it gives 10441, or markLimit_ if that is lower. While the device is not
// advancing, the mark itself is the answer.
double SdlSoundSystem::audibleFrames(Clock::time_point now) {
    if (!playing_)
        return 0.0;
    double elapsed = markAdvancing_ ? std::chrono::duration<double>(now - markTime_).count() : 0.0;
    return std::min(markAudible_ + elapsed * deviceRate_, markLimit_);
}

void SdlSoundSystem::mix(float* out, long frames, Clock::time_point now, double queued,
                         bool advancing) {
    // Zeroed first because pull() may deliver fewer frames than asked, when decoding is behind or
    // the music has ended; the rest must be silence.
    std::fill(out, out + frames * deviceChannels_, 0.0f);
    std::lock_guard lock(mixLock_);
    if (playing_ && !paused_) {
        // What was handed before, less what the device still holds of it, is
        // heard now. Silence handed after the last music frame waits behind it.
        double ahead = std::max(0.0, queued - static_cast<double>(silenceSince_));
        // With 10000 frames handed, 3000 queued and 1000 of those trailing silence, 2000 music
        // frames are still ahead and 8000 have been heard. Just after a start the queue can hold
        // silence from before the music and exceed handed_, so the result is held at 0.
        markAudible_ = std::max(0.0, static_cast<double>(handed_) - ahead);
        long n = playing_->pull(out, frames);
        if (muted_)
            std::fill(out, out + frames * deviceChannels_, 0.0f);
        handed_ += n;
        // If 600 of 1024 frames were music, 424 frames of silence now trail it. A request that got
        // no music adds its whole length to the run.
        silenceSince_ = n > 0 ? frames - n : silenceSince_ + frames;
        markLimit_ = static_cast<double>(handed_);
    } else {
        // Making the limit equal to the position freezes the playhead, whatever time passes until
        // the next request.
        markAudible_ = markLimit_ = audibleFrames(now);
        silenceSince_ += frames;
    }
    markAdvancing_ = advancing;
    markTime_ = now;
}

SoundOutputReport SdlSoundSystem::outputReport() {
    // Comes first, so an output that has just been lost is reported as silent.
    keepOutputAlive();
    if (!initialised_ || backend_ == SoundBackend::Silent)
        return {"silent", -1.0};
    if (backend_ == SoundBackend::Sdl)
        return {"SDL2", -1.0};
    // Both the pulse server and ALSA tell each request how much is queued ahead of the ear.
    std::lock_guard lock(mixLock_);
    // Frames become seconds: 4410 queued at 44100 Hz is 0.1. Before the first request lastQueued_
    // is -1 and so is the answer.
    return {backend_ == SoundBackend::Alsa ? "ALSA" : "pulse",
            lastQueued_ >= 0.0 && deviceRate_ > 0 ? lastQueued_ / deviceRate_ : -1.0};
}

// Plays the device's part on the silent thread: it pulls frames at the pace of the clock, throws
// them away and sets the same marks as mix().
void SdlSoundSystem::silentTick(Clock::time_point now) {
    std::lock_guard lock(mixLock_);
    if (playing_ && !paused_) {
        silentPlayed_ += std::chrono::duration<double>(now - silentLast_).count() * deviceRate_;
        // Hand a little ahead of the clock, as a device buffer would, so the
        // playhead moves smoothly between ticks.
        std::int64_t want = static_cast<std::int64_t>(silentPlayed_) + deviceRate_ / 50;
        // Room for the largest single pull below, 4096 frames.
        scratch_.resize(static_cast<size_t>(4096 * deviceChannels_));
        // At 44100 Hz the lead is 882 frames, so 1000 frames of play time ask for 1882 in all;
        // with 1102 handed, 780 are pulled. A short pull is tried again, and an empty one means
        // that nothing is decoded yet or the music is over.
        while (handed_ < want) {
            long n = playing_->pull(
                scratch_.data(), static_cast<long>(std::min<std::int64_t>(want - handed_, 4096)));
            if (n == 0)
                break;
            handed_ += n;
        }
        // Play time can run past the end of the music; the playhead stops at the last frame
        // handed, which lets finishedAt() turn true.
        markAudible_ = std::min(silentPlayed_, static_cast<double>(handed_));
        markLimit_ = static_cast<double>(handed_);
    } else {
        markAudible_ = markLimit_ = audibleFrames(now);
    }
    markAdvancing_ = true;
    markTime_ = now;
    // Also moved on while paused or idle, so that time is not counted as play time later.
    silentLast_ = now;
}

// The layer owns the stream it returns: closeStream() or close() deletes it, and the caller must
// not. Looping, an offset and a length are refused.
SoundStream* SdlSoundSystem::openStream(const char* fileName, unsigned mode, int offset,
                                        int length) {
    if (!initialised_) {
        fail(kSoundNotInitialised);
        return nullptr;
    }
    if (!fileName || (mode & kSoundModeLoop) || offset != 0 || length != 0) {
        fail(kSoundInvalidParameter);
        return nullptr;
    }
    auto stream = std::make_unique<SoundStream>();
    std::string reason;
    bool notFound = false;
    if (!stream->decoder.open(fileName, reason, &notFound)) {
        fail(notFound ? kSoundFileNotFound : kSoundFileFormat, reason);
        return nullptr;
    }
    // Listed before release(), so the stream is still freed if the vector cannot grow.
    streams_.push_back(stream.get());
    error_ = kSoundOk;
    return stream.release();
}

// Works on an open stream that has not been started. If the decoder cannot reach the point, the
// call fails and the stream counts as ended, so playing it later gives no sound.
bool SdlSoundSystem::seekStream(SoundStream* stream, double seconds) {
    if (!initialised_)
        return fail(kSoundNotInitialised);
    // The list is searched by address first, so an unknown or closed pointer is refused before it
    // is followed. The negated comparison also refuses NaN.
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end() ||
        stream->started() || !(seconds >= 0.0) || seconds > 1e6)
        return fail(kSoundInvalidParameter);
    // Counted in frames of the file, not of the device: 1.5 s of a 44100 Hz file is frame 66150.
    std::int64_t frame = std::llround(seconds * stream->decoder.rate());
    if (!stream->seek(frame))
        return fail(kSoundInvalidParameter);
    error_ = kSoundOk;
    return true;
}

// There is one channel, number 0, and a stream can be started once. The stream is prepared first
// and handed to the audio thread last.
int SdlSoundSystem::playStream(int channel, SoundStream* stream, SoundUnit* unit,
                               bool startPaused) {
    if (!initialised_) {
        fail(kSoundNotInitialised);
        return -1;
    }
    if ((channel != kSoundAnyChannel && channel != 0) || unit != nullptr ||
        std::find(streams_.begin(), streams_.end(), stream) == streams_.end() ||
        stream->started()) {
        fail(kSoundInvalidParameter);
        return -1;
    }
    {
        std::lock_guard lock(mixLock_);
        // A stream that has played to its end still holds the channel until it is closed.
        if (playing_) {
            fail(kSoundNoFreeChannel);
            return -1;
        }
    }
    // Decodes the first stretch before returning, so it runs outside mixLock_; an audio request
    // would otherwise wait for it. playing_ is set afterwards because pull() needs the ring that
    // start() makes.
    stream->start(deviceRate_, deviceChannels_);
    std::lock_guard lock(mixLock_);
    playing_ = stream;
    paused_ = startPaused;
    // All the counts start from zero under one lock, so no request mixes the old stream's position
    // with the new one.
    handed_ = 0;
    markTime_ = silentLast_ = Clock::now();
    markAudible_ = markLimit_ = silentPlayed_ = 0.0;
    lastPlayhead_ = 0.0;
    error_ = kSoundOk;
    return 0;
}

bool SdlSoundSystem::setMuted(bool muted) {
    if (!initialised_)
        return fail(kSoundNotInitialised);
    std::lock_guard lock(mixLock_);
    // Takes effect from the next request; what the device already holds is still heard.
    muted_ = muted;
    error_ = kSoundOk;
    return true;
}

bool SdlSoundSystem::setPaused(int channel, bool paused) {
    if (!initialised_)
        return fail(kSoundNotInitialised);
    std::lock_guard lock(mixLock_);
    if (channel != 0 || !playing_)
        return fail(kSoundInvalidParameter);
    Clock::time_point now = Clock::now();
    // The playhead freezes at this moment instead of at the next request, which may be a whole
    // buffer away.
    if (paused && !paused_) {
        markAudible_ = markLimit_ = audibleFrames(now);
        markTime_ = now;
    } else if (!paused && paused_) {
        // The silent output goes on from the frozen playhead, and restarting its clock leaves out
        // the time spent paused. With a device, the playhead moves again once the next request
        // raises markLimit_.
        silentPlayed_ = markAudible_;
        silentLast_ = now;
    }
    paused_ = paused;
    error_ = kSoundOk;
    return true;
}

bool SdlSoundSystem::setUnitActive(SoundUnit* unit, bool active) {
    if (unit != &unit_)
        return fail(kSoundInvalidParameter);
    unit_.active = active;
    error_ = kSoundOk;
    return true;
}

// Switches the analyser off; the unit is a member of the layer, so there is no memory to release.
void SdlSoundSystem::freeUnit(SoundUnit* unit) {
    if (unit == &unit_)
        unit_.active = false;
}

// Nothing announces a lost output: it is noticed when the playhead, the spectrum or the output
// report is next asked for, so each of those calls this first.
void SdlSoundSystem::keepOutputAlive() {
    const bool pulseLost = backend_ == SoundBackend::Pulse && pulse_.lost();
    const bool alsaLost = backend_ == SoundBackend::Alsa && alsa_.lost();
    if (!pulseLost && !alsaLost)
        return;
    if (pulseLost)
        report("sound is off: the sound server went away (%s)", pulse_.lostReason().c_str());
    else
        report("sound is off: the sound device failed (%s)", alsa_.lostReason().c_str());
    // The old output must stop before the silent thread starts, because a stream's ring allows one
    // reader at a time.
    pulse_.close(); // no fill runs after this
    alsa_.close();
    backend_ = SoundBackend::Silent;
    silent_ = true;
    Clock::time_point now = Clock::now();
    {
        // The music goes on from what was heard, at the steady clock's pace.
        std::lock_guard lock(mixLock_);
        // lastPlayhead_ keeps the position from falling back. handed_ is left alone, so frames
        // lost in the device still count as handed: with 8000 heard and 10000 handed at 44100 Hz,
        // pulling resumes after about 1118 more frames of play time.
        silentPlayed_ = std::max(lastPlayhead_, audibleFrames(now));
        silentLast_ = markTime_ = now;
        markAudible_ = markLimit_ = silentPlayed_;
        markAdvancing_ = true;
    }
    try {
        startSilentOutput();
    } catch (const std::system_error&) {
        // No thread: the playhead holds where the sound stopped.
    }
}

double SdlSoundSystem::playheadSeconds(int channel) {
    keepOutputAlive();
    std::lock_guard lock(mixLock_);
    if (channel != 0 || !playing_)
        return -1.0;
    // A request that reports a longer queue can move the estimate back, so the furthest position
    // given out so far is kept.
    lastPlayhead_ = std::max(lastPlayhead_, audibleFrames(Clock::now()));
    return playing_->musicSeconds(lastPlayhead_);
}

double SdlSoundSystem::heardSeconds(int channel) {
    keepOutputAlive();
    std::lock_guard lock(mixLock_);
    if (channel != 0 || !playing_)
        return -1.0;
    lastPlayhead_ = std::max(lastPlayhead_, audibleFrames(Clock::now()));
    // Counts from the start of playing, without the point sought to: 88200 frames at 44100 Hz is 2
    // seconds.
    return lastPlayhead_ / deviceRate_;
}

// Returns the layer's own array, which the next call overwrites. It is all zero when the unit is
// off, nothing plays or the music is over.
const float* SdlSoundSystem::spectrum() {
    if (!initialised_) {
        fail(kSoundNotInitialised);
        return nullptr;
    }
    keepOutputAlive();
    std::fill(std::begin(bands_), std::end(bands_), 0.0f);
    if (!unit_.active)
        return bands_;
    SoundStream* stream = nullptr;
    double heard = 0.0;
    {
        std::lock_guard lock(mixLock_);
        stream = playing_;
        lastPlayhead_ = std::max(lastPlayhead_, audibleFrames(Clock::now()));
        // The shift goes into a local value, so looking ahead does not move the playhead itself. A
        // net lead of 0.02 s at 44100 Hz reads 882 frames later.
        heard = lastPlayhead_ + (pictureLead() - audioVisualOffset()) * deviceRate_;
    }
    // Streams are closed on this thread only, so `stream` stays valid here.
    if (!stream || stream->finishedAt(heard))
        return bands_;
    float window[kSpectrumWindow];
    // Takes the samples that end at this position; those outside the kept history come back as
    // zero.
    stream->window(stream->analysisIndex(heard), window);
    analyseWindow(window, bands_);
    return bands_;
}

void SdlSoundSystem::closeStream(SoundStream* stream) {
    auto it = std::find(streams_.begin(), streams_.end(), stream);
    if (it == streams_.end()) {
        fail(kSoundInvalidParameter);
        return;
    }
    {
        // mix() and silentTick() hold this lock for the whole of a pull, so once playing_ is
        // cleared the audio thread is done with the stream and it can be deleted.
        std::lock_guard lock(mixLock_);
        if (playing_ == stream)
            playing_ = nullptr;
    }
    streams_.erase(it);
    delete stream;
    error_ = kSoundOk;
}

// Stops every output before deleting the streams they read from. Settings such as the buffer size
// are kept, and init may be called again afterwards.
void SdlSoundSystem::close() {
    if (!initialised_) {
        error_ = kSoundNotInitialised;
        return;
    }
    if (silentThread_.joinable()) {
        {
            // Setting the flag under the lock keeps the wake-up from falling between the thread's
            // check and its wait.
            std::lock_guard lock(silentWakeLock_);
            silentStop_ = true;
        }
        silentWake_.notify_all();
        // Joined after the lock is released, since the thread needs that lock to see the flag and
        // leave.
        silentThread_.join();
    }
    pulse_.close();
    alsa_.close();
    // Zero unless SDL's device was opened, so the subsystem is shut down just when openDevice()
    // started it.
    if (device_ != 0) {
        QuietStderr quiet;
        SDL_CloseAudioDevice(device_); // no callback runs after this returns
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
    }
    {
        std::lock_guard lock(mixLock_);
        playing_ = nullptr;
    }
    for (SoundStream* stream : streams_)
        delete stream;
    streams_.clear();
    unit_.active = false;
    initialised_ = false;
    silent_ = false;
    backend_ = SoundBackend::Silent;
    error_ = kSoundOk;
}

} // namespace canopy
