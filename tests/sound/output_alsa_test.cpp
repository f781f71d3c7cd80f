// The ALSA output's writer against a fake device, one round at a time: what it
// hands the feed with each request (ALSA's delay as the frames still ahead of
// the speaker, whether the device plays), how it gets over underruns, and when it
// gives the device up. No device and no timing.
#include "sound/output_alsa.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace canopy;

namespace {

constexpr int kAlsaChannels = 2;
// At the 44100 Hz the tests open with, 441 frames are 10 ms, and one full period is 441 * 2 = 882
// floats.
constexpr long kAlsaPeriod = 441; // frames

// Each call answers from its script (the last answer repeats); the calls are kept.
struct FakeAlsa final : AlsaDevice {
    // By default the device is healthy: a wait that succeeds, room for ten periods, a delay call
    // that works. A test replaces only the answers it is about; negative ones are error codes.
    std::deque<int> waits{1};
    std::deque<long> rooms{4410};
    std::deque<int> delayResults{0};
    long delayFrames = 0;
    bool playing = true;
    std::deque<long> writes{}; // empty: everything asked is written
    std::deque<int> recovers{0};
    std::vector<std::string> calls;
    std::vector<float> written; // interleaved frames that reached the device

    // The last answer is never popped, so {-EPIPE, 441} gives -32 once and then 441 for as long as
    // it is asked. A script must hold at least one answer, as front() on an empty deque is
    // undefined; write() checks for that itself.
    template <typename T> static T next(std::deque<T>& script) {
        T v = script.front();
        if (script.size() > 1)
            script.pop_front();
        return v;
    }
    bool open(int, int, int, std::string&) override { return true; }
    long periodFrames() override { return kAlsaPeriod; }
    int wait(int) override { return next(waits); }
    long avail() override { return next(rooms); }
    int delay(long& frames) override {
        frames = delayFrames;
        return next(delayResults);
    }
    bool running() override { return playing; }
    // A scripted count is not capped at what was asked: it must not exceed count, or the copy
    // below would read past the caller's frames. An error copies nothing, so written holds only
    // what the device accepted.
    long write(const float* frames, long count) override {
        long n = writes.empty() ? count : next(writes);
        if (n > 0)
            written.insert(written.end(), frames, frames + n * kAlsaChannels);
        calls.push_back("write(" + std::to_string(count) + ")=" + std::to_string(n));
        return n;
    }
    // The raw code goes into the log: on Linux -EPIPE reads -32, -ENODEV -19 and -EIO -5. The
    // answer is scripted apart from it, so a recovery can "work" whatever the error was.
    int recover(int error) override {
        calls.push_back("recover(" + std::to_string(error) + ")");
        return next(recovers);
    }
    void close() override { calls.push_back("close"); }
    std::string errorText(int error) override { return "error " + std::to_string(error); }
};

struct Request {
    long frames;
    double queued;
    bool playing;
};

// What the feed was asked for; each request's frames are filled with its number.
struct Layer final : OutputFeed {
    std::vector<Request> requests;
    void fill(float* out, long frames, const OutputTiming& timing) override {
        // Recorded before the fill, so size() is already 1 for the first request and its samples
        // are 1.0; a second request would write 2.0.
        requests.push_back({frames, timing.queuedFrames, timing.playing});
        std::fill(out, out + frames * kAlsaChannels, static_cast<float>(requests.size()));
    }
    void tick(std::chrono::steady_clock::time_point) override {
        ADD_FAILURE() << "a device ticked";
    }
};

} // namespace

TEST(AlsaOutput, EachRequestCarriesTheDelayAheadOfTheSpeaker) {
    struct Case {
        const char* what;
        // The delay in frames: 8820 at 44100 Hz is 0.2 s of latency, 882 is 0.02 s, and -30 counts
        // as 0.
        long delay;
        bool playing;
        long room;
        std::vector<Request> expected;
    } cases[] = {
        {"playing, 200 ms queued", 8820, true, 4410, {{kAlsaPeriod, 8820.0, true}}},
        {"filling before it starts", 882, false, 4410, {{kAlsaPeriod, 882.0, false}}},
        {"a negative delay (it ran dry) is nothing queued",
         -30,
         true,
         4410,
         {{kAlsaPeriod, 0.0, true}}},
        {"woken with less than a period of room: nothing asked", 8820, true, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fake = std::make_unique<FakeAlsa>();
        // The output takes ownership of the fake, so a reference is kept before the move; it is
        // good only while the output holds the device.
        FakeAlsa& device = *fake;
        device.delayFrames = c.delay;
        device.playing = c.playing;
        device.rooms = {c.room};
        AlsaOutput output(std::move(fake));
        Layer layer;
        std::string reason;
        // The test calls writeOnce() itself, so a round runs on this thread and its results can be
        // read straight after.
        ASSERT_TRUE(output.openWithoutWriter(44100, kAlsaChannels, 200, layer, reason));
        EXPECT_EQ(output.latencySeconds(), -1.0) << "nothing reported before a request";
        // Too little room is no failure: with 100 frames free of the 441 needed, the round asks
        // for nothing and still answers true.
        EXPECT_TRUE(output.writeOnce());
        ASSERT_EQ(layer.requests.size(), c.expected.size());
        // The overlay's latency is the delay of the last request.
        EXPECT_DOUBLE_EQ(output.latencySeconds(),
                         c.expected.empty() ? -1.0 : c.expected.back().queued / 44100.0);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(layer.requests[i].frames, c.expected[i].frames);
            EXPECT_EQ(layer.requests[i].queued, c.expected[i].queued);
            EXPECT_EQ(layer.requests[i].playing, c.expected[i].playing);
        }
        // Exactly what the layer filled reaches the device.
        EXPECT_EQ(device.written,
                  std::vector<float>(c.expected.empty() ? 0 : kAlsaPeriod * kAlsaChannels, 1.0f));
        EXPECT_FALSE(output.lost());
    }
}

// One round per case. Once the feed has filled a period, that period is what gets written: after
// an underrun or a short write the rest is sent without asking again, so 400 of 441 leaves a write
// of 41. When the write fails at each try, three recoveries are allowed and the next failure ends
// it, which puts four writes and three recoveries in the log.
TEST(AlsaOutput, UnderrunsAreRecoveredAndAFailedDeviceIsGivenUp) {
    struct Case {
        const char* what;
        std::deque<int> waits;
        std::deque<int> delayResults;
        std::deque<long> writes;
        std::deque<int> recovers;
        bool goesOn;     // writeOnce's answer
        size_t requests; // fills asked for
        std::vector<std::string> calls;
        const char* lostReason; // null: not lost
    } cases[] = {
        {"an underrun before the delay: recovered, nothing asked this round",
         {1},
         {-EPIPE},
         {},
         {0},
         true,
         0,
         {"recover(-32)"},
         nullptr},
        {"an underrun in the write: recovered, the rest of the period after it",
         {1},
         {0},
         {-EPIPE, 441},
         {0},
         true,
         1,
         {"write(441)=-32", "recover(-32)", "write(441)=441"},
         nullptr},
        {"a short write: the rest follows",
         {1},
         {0},
         {400, 41},
         {0},
         true,
         1,
         {"write(441)=400", "write(41)=41"},
         nullptr},
        {"the device went away: given up with its reason",
         {-ENODEV},
         {0},
         {},
         {-ENODEV},
         false,
         0,
         {"recover(-19)"},
         "error -19"},
        {"writes that keep failing: given up",
         {1},
         {0},
         {-EPIPE},
         {0},
         false,
         1,
         {"write(441)=-32", "recover(-32)", "write(441)=-32", "recover(-32)", "write(441)=-32",
          "recover(-32)", "write(441)=-32"},
         "error -32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fake = std::make_unique<FakeAlsa>();
        FakeAlsa& device = *fake;
        device.waits = c.waits;
        device.delayResults = c.delayResults;
        device.writes = c.writes;
        device.recovers = c.recovers;
        AlsaOutput output(std::move(fake));
        Layer layer;
        std::string reason;
        ASSERT_TRUE(output.openWithoutWriter(44100, kAlsaChannels, 200, layer, reason));
        EXPECT_EQ(output.writeOnce(), c.goesOn);
        EXPECT_EQ(layer.requests.size(), c.requests);
        // The fake logs write, recover and close but not wait, avail or delay. The lists for the
        // devices given up hold no close, so giving up within a round must leave the device
        // unclosed.
        EXPECT_EQ(device.calls, c.calls);
        EXPECT_EQ(output.lost(), c.lostReason != nullptr);
        // A null expectation must not reach the comparison, as a std::string cannot be compared
        // with a null pointer.
        if (c.lostReason) {
            EXPECT_EQ(output.lostReason(), c.lostReason);
        }
    }
}

TEST(AlsaOutput, ADeviceThatRecoversButNeverPlaysIsGivenUp) {
    auto fake = std::make_unique<FakeAlsa>();
    FakeAlsa& device = *fake;
    device.waits = {-EIO}; // every wait fails; every recovery "succeeds"
    AlsaOutput output(std::move(fake));
    Layer layer;
    std::string reason;
    ASSERT_TRUE(output.openWithoutWriter(44100, kAlsaChannels, 200, layer, reason));
    int rounds = 0;
    // A round counts only when it answers true, so 50 means that the 51st failed wait gave the
    // device up. The limit of 1000 ends the loop, and fails the check below, if the writer never
    // gives up.
    while (output.writeOnce() && rounds < 1000)
        ++rounds;
    EXPECT_EQ(rounds, 50);
    EXPECT_TRUE(output.lost());
    EXPECT_EQ(output.lostReason(), "error -5");

    // One played period in between starts the count afresh.
    auto again = std::make_unique<FakeAlsa>();
    FakeAlsa& second = *again;
    second.waits = {-EIO};
    AlsaOutput recovering(std::move(again));
    ASSERT_TRUE(recovering.openWithoutWriter(44100, kAlsaChannels, 200, layer, reason));
    // 40 stays below the 50 rounds allowed. Without the fresh start after the played period, the
    // second 40 would bring the run to 80 and the output would be lost on the way.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(recovering.writeOnce());
    second.waits = {1};
    ASSERT_TRUE(recovering.writeOnce()); // a period written
    second.waits = {-EIO};
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(recovering.writeOnce());
    EXPECT_FALSE(recovering.lost());
}

TEST(AlsaOutput, ADeviceThatWillNotOpenLeavesNothingOpen) {
    struct Refusing final : AlsaDevice {
        bool open(int, int, int, std::string& reason) override {
            reason = "No such file or directory";
            return false;
        }
        long periodFrames() override { return 0; }
        int wait(int) override { return 0; }
        long avail() override { return 0; }
        int delay(long&) override { return 0; }
        bool running() override { return false; }
        long write(const float*, long) override { return 0; }
        int recover(int) override { return 0; }
        void close() override {}
        std::string errorText(int) override { return {}; }
    };
    AlsaOutput output(std::make_unique<Refusing>());
    Layer layer;
    std::string reason;
    // The ordinary open this time: the device's refusal must come back as false with its reason
    // word for word, and the output must not count as open.
    EXPECT_FALSE(output.open(44100, 2, 200, layer, reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(output.isOpen());
    output.close(); // nothing to close, twice over
}
