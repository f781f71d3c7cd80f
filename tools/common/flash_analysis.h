// Counting flashes in a sequence of timed frames, after the broadcasters' rule
// (ITU-R BT.1702, Ofcom's guidance on flashing images) and WCAG 2.3.1 where they
// agree. Pure computation on RGB frames; the video reading lives with the command.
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
// The rule counts transitions: in a window, the first screen transition and each
// one opposite to the one counted before it (a change the same way again, with no
// change back between, is not another). Windows are one second of the frames' own
// times (a variable frame rate, gaps and repeated times included). Each second of
// the film is given the worst window that starts at one of its frames.
//
// The verdict: more than kFailTransitions in any one second fails (3.5 flashes a
// second fail; 3 pass). Held flashing is judged per picture: a picture is
// flashing when the second before it, its own time included, holds
// kHeldTransitions or more (general or red); flashing pictures that fill
// kHeldSeconds of any kHeldSpan seconds of the film's time fail, each picture
// standing for the time until the next.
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

// The verdict's limits, in transitions and seconds.
inline constexpr int kFailTransitions = 6; // more in one second fails
inline constexpr int kHeldTransitions = 4; // in the second before a picture: it is flashing
inline constexpr double kHeldSeconds = 4;  // flashing pictures this long
inline constexpr double kHeldSpan = 5;     // in any span this long fail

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

    // Transitions in [start, start + 1 s) as the rule counts them (above).
    int transitionsInWindow(double start) const;
    int redTransitionsInWindow(double start) const;

    // For each whole second of the film that holds a frame, the worst windows that
    // start at a frame of that second, in order of the seconds.
    struct Second {
        long second;
        int transitions;
        int redTransitions;
    };
    std::vector<Second> seconds() const;

    // The worst window of the whole film, and the time of its first transition.
    struct Worst {
        int transitions = 0;
        double at = 0.0;
    };
    Worst worst() const;
    Worst worstRed() const;

    // The stretches of held flashing, [from, to) seconds in the film's time, in
    // order: from the first flashing picture to the end of the last one among
    // the spans of kHeldSpan seconds where flashing pictures fill kHeldSeconds.
    std::vector<std::pair<double, double>> heldFlashing() const;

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
    // Counted transitions with times in [from, to).
    static int transitionsBetween(const std::vector<Transition>& transitions, double from,
                                  double to);
    static int transitionsIn(const std::vector<Transition>& transitions, double start);
    Worst worstOf(const std::vector<Transition>& transitions) const;
    int worstStartingIn(const std::vector<Transition>& transitions, long second,
                        double* at = nullptr) const;

    long frames_ = 0;
    double lastTime_ = 0;
    Track general_, red_;
    // The last frame time of each second that holds frames.
    std::map<long, double> lastFrameOfSecond_;
    std::vector<double> frameTimes_; // every frame's, in order
};

// What the counts mean against the limits above: fail; else a warning when
// some second holds exactly kFailTransitions (the most the rule lets through);
// else pass.
struct FlashVerdict {
    enum class Kind { Pass, Warning, Fail };
    Kind kind = Kind::Pass;
    std::string reason;                          // one phrase; empty for a pass
    std::vector<std::pair<double, double>> held; // heldFlashing()
};
FlashVerdict judgeFlashes(const FlashCounter& counter);

const char* verdictName(FlashVerdict::Kind kind);

} // namespace canopy::tools
