// The audible playhead driven by hand, with no thread and no device: device
// requests with the frames they say are still ahead, the silent clock's ticks,
// pausing, a new stream after a seek, and the clock taking over from a lost
// device. At 1000 Hz a frame is a millisecond.
#include "sound/sound_playhead.h"

#include <gtest/gtest.h>

using namespace canopy;

namespace {

constexpr int kHz = 1000;
constexpr double kExact = 1e-6; // frames: rounding of the clock's arithmetic only

using Clock = Playhead::Clock;
const Clock::time_point t0 = Clock::now();

Clock::time_point at(int ms) {
    return t0 + std::chrono::milliseconds(ms);
}

OutputTiming request(int ms, double queued, bool playing = true) {
    return {at(ms), queued, playing};
}

// One silent-clock tick at `ms`, taking what is due but at most `available` frames
// from the stream (its end). Returns the frames taken.
std::int64_t tickAt(Playhead& playhead, int ms, std::int64_t available = 1'000'000) {
    std::int64_t taken = std::max<std::int64_t>(0, std::min(playhead.dueFrames(at(ms)), available));
    playhead.clocked(at(ms), taken);
    return taken;
}

} // namespace

TEST(Playhead, NothingIsHeardWithoutAStreamOnTheChannel) {
    Playhead playhead(kHz);
    EXPECT_EQ(playhead.heardFrames(at(0)), 0.0);
    playhead.requested(request(0, 0.0), 100, 0);
    EXPECT_EQ(playhead.dueFrames(at(50)), 0);
    EXPECT_EQ(playhead.heardFrames(at(500)), 0.0);

    playhead.start(at(500), false);
    playhead.requested(request(500, 0.0), 100, 100);
    EXPECT_NEAR(playhead.heardFrames(at(550)), 50.0, kExact);
    playhead.stop();
    EXPECT_FALSE(playhead.playing());
    EXPECT_EQ(playhead.heardFrames(at(600)), 0.0);
    EXPECT_EQ(playhead.dueFrames(at(600)), 0);
}

TEST(Playhead, ADevicesReportedDelayPlacesWhatIsHeard) {
    Playhead playhead(kHz);
    playhead.requested(request(-10, 0.0), 40, 0); // silence before the music
    playhead.start(at(0), false);
    EXPECT_EQ(playhead.heardFrames(at(0)), 0.0);

    // The device still holds the 40 frames of silence: the music is not behind
    // them, so its first frame sounds from this request on, at real-time pace.
    playhead.requested(request(0, 40.0), 100, 100);
    EXPECT_NEAR(playhead.heardFrames(at(30)), 30.0, kExact);
    EXPECT_NEAR(playhead.heardSeconds(at(30)), 0.030, kExact / kHz);

    // Next request: 60 of the 100 frames handed are still ahead of the speaker,
    // so 40 are heard, not the 100 the clock alone would give.
    playhead.requested(request(100, 60.0), 100, 100);
    EXPECT_NEAR(playhead.heardFrames(at(100)), 40.0, kExact);
    EXPECT_NEAR(playhead.heardFrames(at(150)), 90.0, kExact);
    // Never past what was handed, however long the next request takes.
    EXPECT_NEAR(playhead.heardFrames(at(900)), 200.0, kExact);

    // A device that says it holds more than before does not pull the playhead
    // back: what was once heard stays heard.
    playhead.requested(request(1000, 150.0), 100, 100);
    EXPECT_NEAR(playhead.heardFrames(at(1000)), 200.0, kExact);
    EXPECT_NEAR(playhead.heardFrames(at(1100)), 200.0, kExact);
    EXPECT_NEAR(playhead.heardFrames(at(1170)), 220.0, kExact);
}

TEST(Playhead, ADeviceThatIsNotPlayingHoldsThePlayhead) {
    Playhead playhead(kHz);
    playhead.start(at(0), false);
    // Prebuffering: the device is not playing yet, so nothing handed is heard.
    playhead.requested(request(0, 0.0, false), 200, 200);
    EXPECT_EQ(playhead.heardFrames(at(300)), 0.0);
    playhead.requested(request(300, 200.0, true), 100, 100);
    EXPECT_EQ(playhead.heardFrames(at(300)), 0.0);
    EXPECT_NEAR(playhead.heardFrames(at(350)), 50.0, kExact);
}

TEST(Playhead, SilenceAfterTheLastFrameWaitsBehindIt) {
    Playhead playhead(kHz);
    playhead.start(at(0), false);
    playhead.requested(request(0, 0.0), 100, 100);
    // The stream ends 30 frames into this request; 70 frames of silence follow.
    playhead.requested(request(100, 50.0), 100, 30);
    EXPECT_NEAR(playhead.heardFrames(at(100)), 50.0, kExact);
    // 120 frames ahead: 70 of them silence, so 50 frames of music are not yet heard.
    playhead.requested(request(150, 120.0), 100, 0);
    EXPECT_NEAR(playhead.heardFrames(at(150)), 80.0, kExact);
    // The end is heard and stays the end.
    EXPECT_NEAR(playhead.heardFrames(at(400)), 130.0, kExact);
    playhead.requested(request(500, 100.0), 100, 0);
    EXPECT_NEAR(playhead.heardFrames(at(900)), 130.0, kExact);
}

TEST(Playhead, PausingADeviceHoldsWhereItIsHeard) {
    Playhead playhead(kHz);
    playhead.start(at(0), false);
    playhead.requested(request(0, 0.0), 100, 100);
    playhead.setPaused(true, at(40));
    EXPECT_TRUE(playhead.paused());
    EXPECT_FALSE(playhead.moving());
    EXPECT_NEAR(playhead.heardFrames(at(300)), 40.0, kExact);
    // The device goes on asking; the stream is not pulled and nothing moves.
    playhead.requested(request(100, 60.0), 100, 0);
    EXPECT_NEAR(playhead.heardFrames(at(500)), 40.0, kExact);
}

TEST(Playhead, TheSilentClockKeepsAFiftiethAheadAndIsThePlayhead) {
    Playhead playhead(kHz);
    playhead.start(at(0), false);
    EXPECT_EQ(playhead.dueFrames(at(0)), kHz / 50);
    EXPECT_EQ(tickAt(playhead, 0), 20);
    EXPECT_EQ(playhead.heardFrames(at(0)), 0.0);
    EXPECT_NEAR(playhead.heardFrames(at(4)), 4.0, kExact); // between ticks
    EXPECT_EQ(tickAt(playhead, 5), 5);
    EXPECT_NEAR(playhead.heardFrames(at(5)), 5.0, kExact);
    // A late tick catches up at once.
    EXPECT_EQ(tickAt(playhead, 100), 95);
    EXPECT_NEAR(playhead.heardFrames(at(100)), 100.0, kExact);

    // The stream ends after 10 more frames: the playhead stops at its end.
    EXPECT_EQ(tickAt(playhead, 200, 10), 10);
    EXPECT_NEAR(playhead.heardFrames(at(200)), 130.0, kExact);
    tickAt(playhead, 300, 0);
    EXPECT_NEAR(playhead.heardFrames(at(400)), 130.0, kExact);
}

TEST(Playhead, TheSilentClockResumesFromWhereItWasPaused) {
    Playhead playhead(kHz);
    playhead.start(at(0), false);
    tickAt(playhead, 0);
    tickAt(playhead, 100);
    playhead.setPaused(true, at(103));
    EXPECT_NEAR(playhead.heardFrames(at(103)), 103.0, kExact);
    EXPECT_EQ(playhead.dueFrames(at(200)), 0);
    tickAt(playhead, 200);
    EXPECT_NEAR(playhead.heardFrames(at(400)), 103.0, kExact);

    // Resumed, it runs from the held frame, not from what was handed ahead of it.
    playhead.setPaused(false, at(1000));
    EXPECT_NEAR(playhead.heardFrames(at(1000)), 103.0, kExact);
    tickAt(playhead, 1050);
    EXPECT_NEAR(playhead.heardFrames(at(1050)), 153.0, kExact);
}

TEST(Playhead, ANewStreamStartsFromNothingPausedOrNot) {
    // A seek or a restart opens the music again: its playhead begins afresh,
    // below what the last stream reached.
    Playhead playhead(kHz);
    playhead.start(at(0), false);
    tickAt(playhead, 0);
    tickAt(playhead, 500);
    EXPECT_NEAR(playhead.heardFrames(at(500)), 500.0, kExact);

    playhead.start(at(600), true);
    EXPECT_EQ(playhead.heardFrames(at(600)), 0.0);
    EXPECT_EQ(playhead.dueFrames(at(700)), 0);
    tickAt(playhead, 700);
    EXPECT_EQ(playhead.heardFrames(at(900)), 0.0) << "it starts paused";
    playhead.setPaused(false, at(1000));
    tickAt(playhead, 1010);
    EXPECT_NEAR(playhead.heardFrames(at(1010)), 10.0, kExact);

    playhead.start(at(2000), false);
    playhead.requested(request(2000, 0.0), 100, 100);
    EXPECT_NEAR(playhead.heardFrames(at(2025)), 25.0, kExact);
}

TEST(Playhead, TheClockTakesOverALostDeviceFromWhatWasHeard) {
    Playhead playhead(kHz);
    playhead.start(at(0), false);
    playhead.requested(request(0, 0.0), 100, 100);
    playhead.requested(request(100, 80.0), 100, 100); // 20 heard
    EXPECT_NEAR(playhead.heardFrames(at(160)), 80.0, kExact);

    // The device goes away at 170 ms: the clock goes on from 90 frames, though 200
    // had been handed to the device.
    playhead.lost(at(170));
    EXPECT_NEAR(playhead.heardFrames(at(170)), 90.0, kExact);
    EXPECT_EQ(tickAt(playhead, 175), 0) << "the frames handed already cover the clock";
    EXPECT_NEAR(playhead.heardFrames(at(175)), 95.0, kExact);
    tickAt(playhead, 400);
    EXPECT_NEAR(playhead.heardFrames(at(400)), 320.0, kExact);

    // Lost while paused: it holds, and resumes from there.
    Playhead paused(kHz);
    paused.start(at(0), false);
    paused.requested(request(0, 0.0), 100, 100);
    paused.setPaused(true, at(30));
    paused.lost(at(50));
    tickAt(paused, 100);
    EXPECT_NEAR(paused.heardFrames(at(100)), 30.0, kExact);
    paused.setPaused(false, at(200));
    tickAt(paused, 240);
    EXPECT_NEAR(paused.heardFrames(at(240)), 70.0, kExact);
}
