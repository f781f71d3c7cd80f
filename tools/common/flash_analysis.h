// Counting flashes in a sequence of timed frames, after WCAG 2.3.1 and the
// broadcasters' guidance it comes from. Pure computation on RGB frames; the video
// reading lives with the command.
//
// A general flash is a pair of opposing changes in relative luminance of 10% or
// more, where the darker state is below 0.80, over more than a quarter of the
// screen. A red flash is a pair of opposing transitions involving a saturated red
// (WCAG 2.2's working definition): one end of each transition has R/(R+G+B) of 0.8
// or more, and the two ends lie more than 0.2 apart in the CIE 1976 u'v'
// chromaticity diagram; over the same quarter of the screen. R, G and B are linear
// light, as in the relative luminance. The red must also change by more than 20
// on WCAG 2.0's red scale, (R - G - B) x 320 with negatives taken as 0, so that
// near-black noise, whose colour swings while nothing is seen, is no red flash.
//
// How: each frame is reduced to a grid of blocks (mean linear R, G and B of the
// block's pixels, so film grain averages out). Each block follows its luminance,
// and its red (R - G - B, at least 0), in monotonic runs; a run that has moved far
// enough is one transition of that block, counted once, at the frame where it got
// there. The screen makes a transition when more than a quarter of the blocks made
// one in the same direction within the last kGatherSeconds; those blocks are then
// used up. Two opposing screen transitions are one flash.
//
// Windows are one second of the frames' own times (a variable frame rate, gaps and
// repeated times included). Each second of the film is given the worst window that
// starts at one of its frames.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace canopy::tools {

inline constexpr double kFlashLuminanceStep = 0.10;   // relative luminance change of a transition
inline constexpr double kFlashDarkLimit = 0.80;       // the darker state must be below this
inline constexpr double kFlashAreaShare = 0.25;       // share of the screen that must change
inline constexpr double kGatherSeconds = 0.1;         // a screen transition may build up over this
inline constexpr double kSaturatedRed = 0.8;          // R/(R+G+B) of a saturated red
inline constexpr double kRedChromaStep = 0.2;         // u'v' distance of a red transition
inline constexpr double kRedScaleStep = 20.0 / 320.0; // change of R - G - B (WCAG 2.0's 20 of 320)
inline constexpr int kFlashGridColumns = 32;
inline constexpr int kFlashGridRows = 24;

// The verdict's limits: more than kFailFlashes general or red flashes in any one
// second fails; kWarnFlashes in a second warns, and so does flashing of
// kWarnFlashes or more a second in kExtendedSeconds of any kExtendedSpan seconds
// (the broadcasters' check for long runs of flashing below the limit).
inline constexpr int kFailFlashes = 3;
inline constexpr int kWarnFlashes = 2;
inline constexpr int kExtendedSeconds = 4;
inline constexpr int kExtendedSpan = 5;

// Relative luminance (0..1) of an sRGB colour given as bytes.
double relativeLuminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Linear light (0..1) of one sRGB byte.
double linearLight(std::uint8_t value);

class FlashCounter {
  public:
    // One frame shown from `time` (seconds), rows top first, tightly packed,
    // `channels` bytes a pixel of which the first three are R, G and B (3 for RGB,
    // 4 for RGBA). Frames come in order; a time before the previous frame's is
    // taken as the previous frame's. The size may change from frame to frame.
    void addFrame(const std::uint8_t* pixels, int width, int height, int channels, double time);

    // Screen transitions so far, with their direction (+1 brighter, or redder).
    struct Transition {
        double time;
        int direction;
    };
    const std::vector<Transition>& transitions() const { return general_.transitions; }
    const std::vector<Transition>& redTransitions() const { return red_.transitions; }
    long frames() const { return frames_; }

    // Flashes in [start, start + 1 s): opposing pairs among that window's
    // transitions (a transition opposite to the one before it in the window
    // completes a flash).
    int flashesInWindow(double start) const;
    int redFlashesInWindow(double start) const;

    // For each whole second of the film that holds a frame, the worst windows that
    // start at a frame of that second, in order of the seconds.
    struct Second {
        long second;
        int flashes;
        int redFlashes;
    };
    std::vector<Second> seconds() const;

    // The worst window of the whole film, and the time of its first transition.
    struct Worst {
        int flashes = 0;
        double at = 0.0;
    };
    Worst worst() const;
    Worst worstRed() const;

  private:
    struct Block {
        double runStart = -1;  // the followed value where the current monotonic run began
        double last = -1;      // the value in the previous frame (-1: no frame yet)
        int runDirection = 0;  // +1 rising, -1 falling, 0 not yet moving
        bool counted = false;  // this run already made a transition
        bool hasEvent = false; // a transition not yet used by a screen transition
        double eventTime = 0;  // its time
        int eventDirection = 0;
        // Red only: the colour of the run's first state and of the previous frame.
        double startU = 0, startV = 0, startRatio = 0;
        double lastU = 0, lastV = 0, lastRatio = 0;
    };
    struct Track {
        std::vector<Block> blocks;
        std::vector<Transition> transitions;
    };

    // Follows one block's value into its runs; `moved(block)` says whether the run
    // so far is far enough for a transition.
    template <typename Moved> static void follow(Block& b, double value, double time, Moved moved);
    static void gather(Track& track, double time);
    static int flashesIn(const std::vector<Transition>& transitions, double start);
    Worst worstOf(const std::vector<Transition>& transitions) const;
    int worstStartingIn(const std::vector<Transition>& transitions, long second,
                        double* at = nullptr) const;

    long frames_ = 0;
    double lastTime_ = 0;
    Track general_, red_;
    // The last frame time of each second that holds frames.
    std::map<long, double> lastFrameOfSecond_;
};

// What the counts mean against the limits above: fail, else warning, else pass.
struct FlashVerdict {
    enum class Kind { Pass, Warning, Fail };
    Kind kind = Kind::Pass;
    std::string reason;                          // one phrase; empty for a pass
    std::vector<std::pair<long, long>> extended; // [from, to) seconds of held flashing
};
FlashVerdict judgeFlashes(const FlashCounter& counter);

const char* verdictName(FlashVerdict::Kind kind);

} // namespace canopy::tools
