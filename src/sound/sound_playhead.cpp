// Playhead: the marks each request or tick leaves, and the frames heard between
// them. Needs nothing but the C++ library.
#include "sound/sound_playhead.h"

#include <algorithm>

namespace canopy {
namespace {

// Estimates the frames heard by extrapolating from the last mark: a position, a time and a limit.
// A device renews the mark through requested; the silent clock does so through dueFrames followed
// by clocked. Between marks audibleFrames adds elapsed time at the output rate, and heardFrames
// keeps its answers from falling.
double secondsBetween(Playhead::Clock::time_point from, Playhead::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

void Playhead::start(Clock::time_point now, bool paused) {
    playing_ = true;
    paused_ = paused;
    handed_ = 0;
    markTime_ = clockLast_ = now;
    markAudible_ = markLimit_ = clockPlayed_ = 0.0;
    lastHeard_ = 0.0;
}

void Playhead::setPaused(bool paused, Clock::time_point now) {
    if (paused && !paused_) {
        // With the limit equal to the position, elapsed time can no longer move the playhead.
        markAudible_ = markLimit_ = audibleFrames(now);
        markTime_ = now;
    } else if (!paused && paused_) {
        // The clock restarts from the held position, so the time spent paused is not counted.
        clockPlayed_ = markAudible_;
        clockLast_ = now;
    }
    paused_ = paused;
}

double Playhead::audibleFrames(Clock::time_point now) const {
    if (!playing_)
        return 0.0;
    double elapsed = markAdvancing_ ? secondsBetween(markTime_, now) : 0.0;
    // The limit stops the playhead when the device asks late, since nothing beyond the handed
    // frames can have been heard.
    return std::min(markAudible_ + elapsed * rate_, markLimit_);
}

void Playhead::requested(const OutputTiming& timing, long asked, long pulled) {
    if (moving()) {
        // What was handed before, less what the device still holds of it, is
        // heard now. Silence handed after the last stream frame waits behind it.
        double ahead = std::max(0.0, timing.queuedFrames - static_cast<double>(silenceSince_));
        // With 10000 frames handed, 1500 queued and 500 of those trailing silence, 1000 stream
        // frames are still ahead, so 9000 are heard.
        markAudible_ = std::max(0.0, static_cast<double>(handed_) - ahead);
        handed_ += pulled;
        silenceSince_ = pulled > 0 ? asked - pulled : silenceSince_ + asked;
        markLimit_ = static_cast<double>(handed_);
    } else {
        markAudible_ = markLimit_ = audibleFrames(timing.now);
        silenceSince_ += asked;
    }
    markAdvancing_ = timing.playing;
    markTime_ = timing.now;
}

double Playhead::clockFrames(Clock::time_point now) const {
    return clockPlayed_ + secondsBetween(clockLast_, now) * rate_;
}

std::int64_t Playhead::dueFrames(Clock::time_point now) const {
    if (!moving())
        return 0;
    // At 44100 Hz the lead is 882 frames: with the clock at 4410 and 882 handed, 4410 are due.
    return static_cast<std::int64_t>(clockFrames(now)) + rate_ / 50 - handed_;
}

void Playhead::clocked(Clock::time_point now, std::int64_t pulled) {
    if (moving()) {
        clockPlayed_ = clockFrames(now);
        handed_ += pulled;
        markAudible_ = std::min(clockPlayed_, static_cast<double>(handed_));
        markLimit_ = static_cast<double>(handed_);
    } else {
        markAudible_ = markLimit_ = audibleFrames(now);
    }
    markAdvancing_ = true;
    markTime_ = clockLast_ = now;
}

void Playhead::lost(Clock::time_point now) {
    // Starting no lower than the last answer keeps the playhead from stepping back at the
    // handover.
    clockPlayed_ = std::max(lastHeard_, audibleFrames(now));
    clockLast_ = markTime_ = now;
    markAudible_ = markLimit_ = clockPlayed_;
    markAdvancing_ = true;
}

double Playhead::heardFrames(Clock::time_point now) {
    if (!playing_)
        return 0.0;
    lastHeard_ = std::max(lastHeard_, audibleFrames(now));
    return lastHeard_;
}

} // namespace canopy
