// The audible playhead of the sound layer's one channel: how many output frames of
// the playing stream have been heard. Each output request leaves marks (what had
// been handed, what the device said was still ahead of the speaker, when), and in
// between the playhead runs at real-time pace while the device plays, never past
// what was handed. The silent output has no device: its clock is the playhead.
//
// Pure data and arithmetic: every operation is told the time, and the caller holds
// whatever lock guards it (the player's mix lock), so a test can drive it by hand.
#pragma once

#include "sound/sound_output.h" // OutputTiming

#include <chrono>
#include <cstdint>

namespace canopy {

class Playhead {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Playhead(int rate = 44100) : rate_(rate) {} // output frames per second
    int rate() const { return rate_; }

    // A stream begins on the channel at its frame 0, playing or paused.
    void start(Clock::time_point now, bool paused);
    // The channel is empty: nothing is heard.
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }
    bool paused() const { return paused_; }
    // Frames are taken from the stream now.
    bool moving() const { return playing_ && !paused_; }

    // Pausing holds the playhead where it is heard; resuming goes on from there.
    void setPaused(bool paused, Clock::time_point now);

    // A device asked for `asked` frames and `pulled` of them came from the stream
    // (0 unless moving); `timing.queuedFrames` were handed before and not yet heard.
    // Silence handed after the stream's last frame waits behind that frame.
    void requested(const OutputTiming& timing, long asked, long pulled);

    // The silent output's clock at `now`: frames the stream owes it, a fiftieth of
    // a second ahead of the clock as a device's buffer would be (<= 0: none; 0 when
    // not moving). The caller takes up to that many, then calls clocked.
    std::int64_t dueFrames(Clock::time_point now) const;
    // The clock ticked at `now` (the same time given to dueFrames) and `pulled`
    // frames were taken from the stream.
    void clocked(Clock::time_point now, std::int64_t pulled);

    // The device went away: what was heard stands, and from `now` on the silent
    // clock moves the playhead.
    void lost(Clock::time_point now);

    // Output frames heard at `now` (fractions allowed): 0 with nothing on the
    // channel, and never less than an earlier answer for the same stream.
    double heardFrames(Clock::time_point now);
    double heardSeconds(Clock::time_point now) { return heardFrames(now) / rate_; }

  private:
    double audibleFrames(Clock::time_point now) const;
    double clockFrames(Clock::time_point now) const; // the silent clock at `now`

    int rate_; // Hz
    bool playing_ = false;
    bool paused_ = false;
    std::int64_t handed_ = 0;       // output frames of the stream handed to the device
    Clock::time_point markTime_;    // when the device last asked for frames
    double markAudible_ = 0.0;      // output frames heard at markTime_
    double markLimit_ = 0.0;        // heard frames cannot pass this before the next request
    bool markAdvancing_ = true;     // the device was playing at markTime_
    std::int64_t silenceSince_ = 0; // frames of silence handed since the last stream frame
    double clockPlayed_ = 0.0;      // silent clock: frames of play time elapsed
    Clock::time_point clockLast_;   // silent clock: its last tick
    double lastHeard_ = 0.0;        // frames, keeps the answers monotonic
};

} // namespace canopy
