// SoundPlayer: set-up, the one channel fed to the chosen output, the streams and
// the live analyser. Needs the outputs (through the chain) and the decoder.
#include "sound/sound_player.h"

#include "audio/audio_analysis.h"
#include "sound/sound_in_use.h"
#include "sound/sound_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace canopy {

// Takes the set-up, opens an output and hands it frames from the one playing stream. The set-up
// calls are refused once init has succeeded, and streams can be opened only after it. From then on
// the output's thread enters through fill or tick, pulls frames from playing_ and tells the
// playhead what it took, while the main thread asks the playhead what has been heard. mixLock_
// guards the state both threads use: playing_, muted_ and playhead_. A refused call leaves its
// reason in error_, and a successful one generally resets it to kSoundOk.
bool SoundPlayer::setBufferSize(int milliseconds) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    if (milliseconds < 10 || milliseconds > 2000)
        return fail(kSoundInvalidParameter);
    bufferMilliseconds_ = milliseconds;
    error_ = kSoundOk;
    return true;
}

bool SoundPlayer::setOutput(int output) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    if (output != kSoundOutputNone && output != kSoundOutputSystem)
        return fail(kSoundInvalidParameter);
    output_ = output;
    error_ = kSoundOk;
    return true;
}

bool SoundPlayer::setDriver(int driver) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    // The default driver is the one value accepted, so there is nothing to store.
    if (driver != kSoundDefaultDriver)
        return fail(kSoundInvalidParameter);
    error_ = kSoundOk;
    return true;
}

bool SoundPlayer::setMixer(int mixer) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    // The number is checked for range, 0 to 6, and then dropped: no mixer choice reaches the
    // output.
    if (mixer < 0 || mixer > 6)
        return fail(kSoundInvalidParameter);
    error_ = kSoundOk;
    return true;
}

bool SoundPlayer::allow(SoundBackend backend, bool allowed) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    outputs_.allow(backend, allowed);
    error_ = kSoundOk;
    return true;
}

bool SoundPlayer::setPulseAllowed(bool allowed) {
    return allow(SoundBackend::Pulse, allowed);
}

bool SoundPlayer::setAlsaAllowed(bool allowed) {
    return allow(SoundBackend::Alsa, allowed);
}

bool SoundPlayer::init(int mixRate, int maxChannels, unsigned flags) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    // maxChannels needs only to be at least 1; it is not kept, since there is one channel however
    // many are asked for.
    if (mixRate < 8000 || mixRate > 192000 || maxChannels < 1 || flags != 0)
        return fail(kSoundInvalidParameter);
    deviceRate_ = mixRate;
    deviceChannels_ = 2;
    {
        std::lock_guard lock(mixLock_); // no output feeds yet
        playhead_ = Playhead(deviceRate_);
    }
    // The output may call fill or tick from its own thread before open returns, so the rate, the
    // channel count and the playhead are set above. On failure initialised_ stays false, and the
    // set-up calls and init can be tried again.
    if (!outputs_.open(deviceRate_, deviceChannels_, bufferMilliseconds_,
                       output_ == kSoundOutputSystem, *this))
        return fail(kSoundInitFailed);
    initialised_ = true;
    error_ = kSoundOk;
    return true;
}

void SoundPlayer::fill(float* out, long frames, const OutputTiming& timing) {
    // Zeroed first, so whatever the stream does not fill is heard as silence: with 1024 frames
    // asked and 300 pulled, the last 724 stay zero.
    std::fill(out, out + frames * deviceChannels_, 0.0f);
    std::lock_guard lock(mixLock_);
    long pulled = 0;
    if (playhead_.moving()) {
        pulled = playing_->pull(out, frames);
        // Muting wipes the samples after the pull, so the stream and the playhead advance just as
        // they would unmuted.
        if (muted_)
            std::fill(out, out + frames * deviceChannels_, 0.0f);
    }
    playhead_.requested(timing, frames, pulled);
}

void SoundPlayer::tick(Clock::time_point now) {
    std::lock_guard lock(mixLock_);
    // More than 0 only while the playhead is moving, which implies playing_ is set; the loop below
    // relies on that.
    std::int64_t due = playhead_.dueFrames(now);
    std::int64_t pulled = 0;
    if (due > 0)
        scratch_.resize(static_cast<size_t>(4096 * deviceChannels_));
    // Taken in blocks of at most 4096 frames, the size of scratch_: 10000 due frames go as 4096,
    // 4096 and 1808. A pull of 0 ends the loop, and only what was really pulled is counted.
    while (pulled < due) {
        long n = playing_->pull(scratch_.data(),
                                static_cast<long>(std::min<std::int64_t>(due - pulled, 4096)));
        if (n == 0)
            break;
        pulled += n;
    }
    playhead_.clocked(now, pulled);
}

SoundOutputReport SoundPlayer::outputReport() {
    keepOutputAlive();
    const SoundOutput* output = outputs_.output();
    if (!initialised_ || !output)
        return {"silent", -1.0};
    return {output->name(), output->latencySeconds()};
}

SoundStream* SoundPlayer::openStream(const char* fileName, unsigned mode, int offset, int length) {
    if (!initialised_) {
        fail(kSoundNotInitialised);
        return nullptr;
    }
    if (!fileName || (mode & kSoundModeLoop) || offset != 0 || length != 0) {
        fail(kSoundInvalidParameter);
        return nullptr;
    }
    // Owned here until the decoder has opened the file, so a failure frees it. After release,
    // streams_ records it until closeStream or close deletes it.
    auto stream = std::make_unique<SoundStream>();
    std::string reason;
    bool notFound = false;
    if (!stream->decoder.open(fileName, reason, &notFound)) {
        fail(notFound ? kSoundFileNotFound : kSoundFileFormat, reason);
        return nullptr;
    }
    streams_.push_back(stream.get());
    error_ = kSoundOk;
    return stream.release();
}

bool SoundPlayer::seekStream(SoundStream* stream, double seconds) {
    if (!initialised_)
        return fail(kSoundNotInitialised);
    // The pointer is looked up in streams_ before it is used, so an unknown or already closed
    // stream is refused untouched. Writing the test as !(seconds >= 0.0) also turns away NaN.
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end() ||
        stream->started() || !(seconds >= 0.0) || seconds > 1e6)
        return fail(kSoundInvalidParameter);
    // Counted at the file's own rate, not the device's: 1.5 s of a 48000 Hz file is frame 72000.
    std::int64_t frame = std::llround(seconds * stream->decoder.rate());
    if (!stream->seek(frame))
        return fail(kSoundInvalidParameter);
    error_ = kSoundOk;
    return true;
}

int SoundPlayer::playStream(int channel, SoundStream* stream, SoundUnit* unit, bool startPaused) {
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
        if (playing_) {
            fail(kSoundNoFreeChannel);
            return -1;
        }
    }
    // Started without the lock, so the output's thread is not held up meanwhile. The check above
    // still holds afterwards, because only main-thread calls change playing_.
    stream->start(deviceRate_, deviceChannels_);
    std::lock_guard lock(mixLock_);
    playing_ = stream;
    playhead_.start(Clock::now(), startPaused);
    error_ = kSoundOk;
    return 0;
}

bool SoundPlayer::setMuted(bool muted) {
    if (!initialised_)
        return fail(kSoundNotInitialised);
    std::lock_guard lock(mixLock_);
    muted_ = muted;
    error_ = kSoundOk;
    return true;
}

bool SoundPlayer::setPaused(int channel, bool paused) {
    if (!initialised_)
        return fail(kSoundNotInitialised);
    std::lock_guard lock(mixLock_);
    if (channel != 0 || !playing_)
        return fail(kSoundInvalidParameter);
    playhead_.setPaused(paused, Clock::now());
    error_ = kSoundOk;
    return true;
}

bool SoundPlayer::setUnitActive(SoundUnit* unit, bool active) {
    if (unit != &unit_)
        return fail(kSoundInvalidParameter);
    unit_.active = active;
    error_ = kSoundOk;
    return true;
}

void SoundPlayer::freeUnit(SoundUnit* unit) {
    // The unit is a member of the player, so freeing it just switches it off; a foreign pointer is
    // ignored.
    if (unit == &unit_)
        unit_.active = false;
}

void SoundPlayer::keepOutputAlive() {
    // The handler locks mixLock_, so call this before taking that lock: a std::mutex must not be
    // locked twice by one thread.
    outputs_.keepAlive(*this, [this] {
        // The music goes on from what was heard, at the steady clock's pace.
        std::lock_guard lock(mixLock_);
        playhead_.lost(Clock::now());
    });
}

double SoundPlayer::playheadSeconds(int channel) {
    keepOutputAlive();
    std::lock_guard lock(mixLock_);
    if (channel != 0 || !playing_)
        return -1.0;
    // musicSeconds turns output frames into a place in the music, a seek included, whereas
    // heardSeconds below counts only from the start of playing.
    return playing_->musicSeconds(playhead_.heardFrames(Clock::now()));
}

double SoundPlayer::heardSeconds(int channel) {
    keepOutputAlive();
    std::lock_guard lock(mixLock_);
    if (channel != 0 || !playing_)
        return -1.0;
    return playhead_.heardSeconds(Clock::now());
}

const float* SoundPlayer::spectrum() {
    if (!initialised_) {
        fail(kSoundNotInitialised);
        return nullptr;
    }
    keepOutputAlive();
    // Cleared on each call, so the early returns give all-zero bands. The array belongs to the
    // player and the next call overwrites it.
    std::fill(std::begin(bands_), std::end(bands_), 0.0f);
    if (!unit_.active)
        return bands_;
    SoundStream* stream = nullptr;
    double heard = 0.0;
    {
        std::lock_guard lock(mixLock_);
        stream = playing_;
        // The offsets are in seconds and the playhead in output frames: a net lead of 0.02 s at
        // 44100 Hz looks 882 frames ahead.
        heard = playhead_.heardFrames(Clock::now()) +
                (pictureLead() - audioVisualOffset()) * deviceRate_;
    }
    // Streams are closed on this thread only, so `stream` stays valid here.
    if (!stream || stream->finishedAt(heard))
        return bands_;
    float window[kSpectrumWindow];
    stream->window(stream->analysisIndex(heard), window);
    analyseWindow(window, bands_);
    return bands_;
}

void SoundPlayer::closeStream(SoundStream* stream) {
    auto it = std::find(streams_.begin(), streams_.end(), stream);
    if (it == streams_.end()) {
        fail(kSoundInvalidParameter);
        return;
    }
    {
        std::lock_guard lock(mixLock_);
        // The channel is emptied under the lock before the delete below, so the output's thread
        // cannot pull from a freed stream.
        if (playing_ == stream) {
            playing_ = nullptr;
            playhead_.stop();
        }
    }
    streams_.erase(it);
    delete stream;
    error_ = kSoundOk;
}

void SoundPlayer::close() {
    if (!initialised_) {
        error_ = kSoundNotInitialised;
        return;
    }
    // Must come before the streams are deleted, as fill and tick read from them.
    outputs_.close(); // no output feeds after this
    {
        std::lock_guard lock(mixLock_);
        playing_ = nullptr;
        playhead_.stop();
    }
    for (SoundStream* stream : streams_)
        delete stream;
    streams_.clear();
    unit_.active = false;
    initialised_ = false;
    error_ = kSoundOk;
}

SoundSystem& realSoundSystem() {
    // Built on the first call; its destructor, at program exit, closes the output and any streams
    // left open.
    static SoundPlayer real;
    return real;
}

} // namespace canopy
