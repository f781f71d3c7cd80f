// Counting general flashes in a sequence of frames, after WCAG 2.3.1: a flash is
// a pair of opposing changes in relative luminance of 10% or more, where the
// darker state is below 0.80, over more than a quarter of the screen. Pure
// computation on RGB frames; the video reading lives with the command.
//
// How: each frame is reduced to a grid of blocks (mean relative luminance of the
// block's pixels, so film grain averages out). Each block follows its luminance
// in monotonic runs; a run that has moved 0.1 or more (darker end below 0.8) is
// one transition of that block, counted once, at the frame where it reached
// 0.1. The screen makes a transition when more than a quarter of the blocks made
// one in the same direction within the last kGatherSeconds; those blocks are then
// used up. Two opposing screen transitions are one flash.
#pragma once

#include <cstdint>
#include <vector>

namespace canopy::tools {

inline constexpr double kFlashLuminanceStep = 0.10; // relative luminance change of a transition
inline constexpr double kFlashDarkLimit = 0.80;     // the darker state must be below this
inline constexpr double kFlashAreaShare = 0.25;     // share of the screen that must change
inline constexpr double kGatherSeconds = 0.1;       // a screen transition may build up over this
inline constexpr int kFlashGridColumns = 32;
inline constexpr int kFlashGridRows = 24;

// Relative luminance (0..1) of an sRGB colour given as bytes.
double relativeLuminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

class FlashCounter {
  public:
    explicit FlashCounter(double fps);

    // One frame, rows top first, tightly packed, `channels` bytes a pixel of
    // which the first three are R, G and B (3 for RGB, 4 for RGBA).
    void addFrame(const std::uint8_t* pixels, int width, int height, int channels = 3);

    // Screen transitions so far, as frame indices with their direction (+1 brighter).
    struct Transition {
        long frame;
        int direction;
    };
    const std::vector<Transition>& transitions() const { return transitions_; }
    long frames() const { return frameCount_; }

    // Flashes in [startFrame, startFrame + fps): opposing pairs among that window's
    // transitions (a transition opposite to the one before it in the window
    // completes a flash).
    int flashesInWindow(long startFrame) const;

    // The most flashes of any one-second window (sliding by one frame), and the
    // first frame of that window.
    int maxFlashes(long* atFrame = nullptr) const;

  private:
    struct Block {
        double runStart = -1; // luminance where the current monotonic run began
        double last = -1;     // luminance in the previous frame
        int runDirection = 0; // +1 rising, -1 falling, 0 not yet moving
        bool counted = false; // this run already made a transition
        long eventFrame = -1; // frame of its latest uncounted-by-screen transition
        int eventDirection = 0;
    };

    double fps_;
    long frameCount_ = 0;
    std::vector<Block> blocks_;
    std::vector<Transition> transitions_;
};

} // namespace canopy::tools
