// The picture's lead from frame times alone: the read-to-swap time, half the time
// between swaps and the retrace wait, each a median of the last frames.
#include "platform/picture_lead.h"

#include <gtest/gtest.h>

#include <vector>

using canopy::PictureLead;

namespace {

struct Frame {
    double read;    // seconds
    double swapped; // seconds
};

// `count` frames `interval` apart, each swapped `draw` after its read.
std::vector<Frame> steady(int count, double interval, double draw, double from = 100.0) {
    std::vector<Frame> frames;
    // With 1/60 s and 0.012, the third frame is read at 100.0333 and swapped at 100.0453. A
    // constant draw time keeps the swaps exactly one interval apart.
    for (int i = 0; i < count; ++i)
        frames.push_back({from + i * interval, from + i * interval + draw});
    return frames;
}

// Each call uses a fresh PictureLead, so no case inherits frames from the one before.
double leadAfter(const std::vector<Frame>& frames, double retrace = 0.0) {
    PictureLead lead;
    lead.setRetraceWait(retrace);
    for (const Frame& f : frames)
        lead.addFrame(f.read, f.swapped);
    return lead.lead();
}

} // namespace

TEST(PictureLead, ReadToSwapPlusHalfAFrameAndTheRetrace) {
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        double retrace;
        double expected;
    };
    std::vector<Frame> oneSlow = steady(20, 1 / 60.0, 0.012);
    // Only the swap moves, which spoils one read-to-swap time and two swap intervals: about 0.205
    // s before it and -0.171 s after it. The medians must outvote all three.
    oneSlow[17] = {oneSlow[17].read, oneSlow[17].read + 0.2}; // a stall: the median keeps it out
    std::vector<Frame> changed = steady(20, 1 / 60.0, 0.010);
    // The second run starts at 200, so one swap interval of nearly 100 s lies between the runs and
    // has to be outvoted as well.
    for (const Frame& f : steady(20, 1 / 30.0, 0.030, 200.0))
        changed.push_back(f); // only the last frames count
    // The first case gives 0.012 + 0.00833 = 0.02033 s, and a 60 Hz retrace raises it to 0.037 s.
    // The frames of a second each would give 0.9 + 0.5 = 1.4 s without the upper limit.
    const Case cases[] = {
        {"60 fps, 12 ms to the swap", steady(20, 1 / 60.0, 0.012), 0.0, 0.012 + 0.5 / 60},
        {"30 fps, 30 ms to the swap", steady(20, 1 / 30.0, 0.030), 0.0, 0.030 + 0.5 / 30},
        {"a swap that waits for a 60 Hz retrace", steady(20, 1 / 60.0, 0.012), 1 / 60.0,
         0.012 + 0.5 / 60 + 1 / 60.0},
        {"a negative retrace wait is none", steady(20, 1 / 60.0, 0.012), -0.5, 0.012 + 0.5 / 60},
        {"one slow frame among steady ones", oneSlow, 0.0, 0.012 + 0.5 / 60},
        {"the pace changed: the last frames", changed, 0.0, 0.030 + 0.5 / 30},
        {"one frame: no interval yet", steady(1, 1 / 60.0, 0.012), 0.0, 0.012},
        {"no frame yet", {}, 1 / 60.0, 0.0},
        {"a swap before its read is ignored", {{10.0, 9.0}}, 0.0, 0.0},
        {"frames of a second each are a stall: at most kLongest", steady(20, 1.0, 0.9), 0.0,
         PictureLead::kLongest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(leadAfter(c.frames, c.retrace), c.expected, 1e-9);
    }
}

TEST(PictureLead, ResetForgetsTheFrames) {
    PictureLead lead;
    for (const Frame& f : steady(20, 1 / 30.0, 0.030))
        lead.addFrame(f.read, f.swapped);
    // The wait is set before the reset to show that it is forgotten along with the frames; if it
    // stayed, the last check would be 0.01 too high.
    lead.setRetraceWait(0.01);
    lead.reset();
    EXPECT_EQ(lead.lead(), 0.0);
    // Three frames give two swap intervals, enough for a median, but too few to outvote twenty old
    // ones.
    for (const Frame& f : steady(3, 1 / 60.0, 0.012))
        lead.addFrame(f.read, f.swapped);
    EXPECT_NEAR(lead.lead(), 0.012 + 0.5 / 60, 1e-9) << "no retrace, no old frames";
}
