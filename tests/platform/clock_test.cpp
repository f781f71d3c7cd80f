// The clock's pause: readings stand still while paused, and the time spent
// paused is left out of every later reading, across several pauses; and the real
// clock runs at the pace of the system's monotonic clock.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct ClockGuard {
    ~ClockGuard() { canopy::useSteadyClock(); }
};

} // namespace

TEST(Clock, PausedTimeIsLeftOutOfEveryLaterReading) {
    ClockGuard guard;
    struct Step {
        double wall;     // underlying time set
        int action;      // 0 read, 1 pause, 2 resume
        double expected; // readClock() after the step
        bool paused;
    } steps[] = {
        {10.0, 0, 10.0, false}, {10.5, 1, 10.5, true},    {12.0, 0, 10.5, true},
        {12.0, 1, 10.5, true}, // a second pause changes nothing
        {13.0, 2, 10.5, false}, {13.25, 0, 10.75, false}, {13.25, 2, 10.75, false},
        {14.0, 1, 11.5, true},  {20.0, 2, 11.5, false},   {21.0, 0, 12.5, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "wall " << s.wall << " action " << s.action);
        canopy::setManualClock(s.wall);
        if (s.action == 1)
            canopy::pauseClock();
        if (s.action == 2)
            canopy::resumeClock();
        EXPECT_DOUBLE_EQ(canopy::readClock(), s.expected);
        EXPECT_EQ(canopy::clockPaused(), s.paused);
        EXPECT_DOUBLE_EQ(canopy::readUnpausedClock(), s.wall);
    }
    // Back on the window clock, nothing is held any more.
    canopy::useSteadyClock();
    EXPECT_FALSE(canopy::clockPaused());
    canopy::setManualClock(30.0);
    EXPECT_DOUBLE_EQ(canopy::readClock(), 30.0);
}

TEST(Clock, RealClockRunsWithTheMonotonicClockWithoutAWindowLibrary) {
    ClockGuard guard;
    canopy::useSteadyClock();
    using Steady = std::chrono::steady_clock;
    const Steady::time_point begun = Steady::now();
    const double first = canopy::readClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double second = canopy::readClock();
    const double passed = std::chrono::duration<double>(Steady::now() - begun).count();
    // Never less than the sleep, never more than the time measured around both
    // readings.
    EXPECT_GE(second - first, 0.05);
    EXPECT_LE(second - first, passed + 1e-6);
    EXPECT_GE(canopy::readUnpausedClock(), second);
}
