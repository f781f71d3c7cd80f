// How far ahead of the sound being heard a frame must read the music, so that what
// it shows is on screen while that sound plays. Worked out from the last frames'
// own times; needs nothing, so it is tested without a window or a clock.
//
// A frame reads the spectrum, draws, scales the picture into the window and swaps;
// the picture then stays until the next swap. The lead is the time from the read
// to the middle of that stay: the read-to-swap time, plus half the time between
// swaps, plus one refresh when the swap waits for the retrace. Medians over the
// last frames, so one slow frame does not shake it.
#pragma once

#include <array>

namespace canopy {

class PictureLead {
  public:
    static constexpr int kFrames = 15;       // frames remembered
    static constexpr double kLongest = 0.25; // seconds: a larger lead is a stall, not a pace

    // One frame shown: when it read the spectrum and when its swap returned,
    // seconds on one clock. A frame whose swap comes before its read is ignored.
    void addFrame(double readAt, double swappedAt);

    // Seconds the swap waits for the display's retrace; 0 (the default) when it
    // does not wait. Negative means 0.
    void setRetraceWait(double seconds);

    // Seconds from a read to the middle of its picture's time on screen, 0..kLongest;
    // 0 before the first frame.
    double lead() const;

    void reset() { *this = PictureLead{}; }

  private:
    std::array<double, kFrames> drawTimes_{}; // read to swap, seconds
    std::array<double, kFrames> intervals_{}; // swap to swap, seconds
    int drawCount_ = 0;                       // filled entries, at most kFrames
    int intervalCount_ = 0;
    int next_ = 0;    // ring position of the next draw time
    int nextGap_ = 0; // ring position of the next interval
    double lastSwap_ = 0.0;
    bool swapped_ = false; // lastSwap_ holds a swap
    double retrace_ = 0.0; // seconds
};

} // namespace canopy
