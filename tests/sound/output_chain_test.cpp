// The output chain on fake outputs: the order it tries them in, what set-up leaves
// out, the one line when no device opens, and the silent clock's takeover from an
// output that went away (the output closed before the hand-over, the clock
// started after it). The real outputs meet a real server in sound_pulse_test.cpp.
#include "sound/output_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace canopy;

namespace {

// What the fakes were asked, in order: "open pulse", "close pulse", ...
using Log = std::vector<std::string>;

// Stands in for one output and writes to a log shared with the others, so the order across outputs
// can be compared as a single list. The constructor hands out the address of its own lost_, which
// lets a test take the device away later; that pointer is good only as long as this object lives.
struct FakeOutput final : SoundOutput {
    FakeOutput(const char* name, Log& log, const char* refusal, bool** lostFlag)
        : name_(name), log_(log), refusal_(refusal) {
        *lostFlag = &lost_;
    }
    const char* name() const override { return name_; }
    bool open(int rate, int channels, int latencyMs, OutputFeed&, std::string& reason) override {
        // Logged before the refusal is decided, so an output that was tried and refused shows up
        // too, with the settings it was given.
        log_.push_back(std::string("open ") + name_ + " " + std::to_string(rate) + " " +
                       std::to_string(channels) + " " + std::to_string(latencyMs));
        if (refusal_)
            reason = refusal_;
        return refusal_ == nullptr;
    }
    void close() override { log_.push_back(std::string("close ") + name_); }
    bool lost() const override { return lost_; }
    std::string lossDescription() const override {
        return std::string("the ") + name_ + " went away (gone)";
    }

    const char* name_;
    Log& log_;
    const char* refusal_; // null: opens
    bool lost_ = false;
};

struct NoFeed final : OutputFeed {
    void fill(float*, long, const OutputTiming&) override {}
    void tick(std::chrono::steady_clock::time_point) override {}
};

// A chain of four fakes; each refuses with its reason when one is given.
struct FakeChain {
    // log and lost must stay declared ahead of chain: the outputs use them, and members are
    // destroyed in reverse order, so both outlive the chain and whatever it still holds.
    Log log;
    // Null until the output at that index has been made (pulse 0, ALSA 1, SDL2 2, silent 3); a
    // test may follow lost[i] only after that.
    bool* lost[4] = {};
    NoFeed feed;
    OutputChain chain;

    explicit FakeChain(std::vector<const char*> refusals) : chain(candidates(refusals)) {}

    // Pairs each backend with a function that makes its fake. The lambda copies i, names and
    // refusals, which are gone once this returns, but keeps a plain pointer to this FakeChain, so
    // a FakeChain must not be copied or moved.
    std::vector<OutputCandidate> candidates(std::vector<const char*> refusals) {
        const SoundBackend backends[] = {SoundBackend::Pulse, SoundBackend::Alsa, SoundBackend::Sdl,
                                         SoundBackend::Silent};
        const char* names[] = {"pulse", "alsa", "sdl", "silent"};
        std::vector<OutputCandidate> list;
        for (int i = 0; i < 4; ++i)
            list.push_back({backends[i], [this, i, names, refusals] {
                                return std::make_unique<FakeOutput>(names[i], log, refusals[i],
                                                                    &lost[i]);
                            }});
        return list;
    }
};

} // namespace

TEST(OutputChain, TriesTheOutputsInOrderAndKeepsTheFirstThatOpens) {
    struct Case {
        const char* what;
        std::vector<const char*> refusals; // pulse, ALSA, SDL2, silent
        std::vector<SoundBackend> left;    // left out at set-up
        bool devices;
        bool opens;
        SoundBackend backend;
        Log tried;
        std::string printed;
    } cases[] = {
        {"the pulse server answers",
         {nullptr, nullptr, nullptr, nullptr},
         {},
         true,
         true,
         SoundBackend::Pulse,
         {"open pulse 44100 2 200"},
         ""},
        {"no server: ALSA",
         {"no server", nullptr, nullptr, nullptr},
         {},
         true,
         true,
         SoundBackend::Alsa,
         {"open pulse 44100 2 200", "open alsa 44100 2 200"},
         ""},
        {"neither: SDL2",
         {"no server", "no card", nullptr, nullptr},
         {},
         true,
         true,
         SoundBackend::Sdl,
         {"open pulse 44100 2 200", "open alsa 44100 2 200", "open sdl 44100 2 200"},
         ""},
        {"no device at all: the silent clock, and the last device's reason",
         {"no server", "no card", "no driver", nullptr},
         {},
         true,
         true,
         SoundBackend::Silent,
         {"open pulse 44100 2 200", "open alsa 44100 2 200", "open sdl 44100 2 200",
          "open silent 44100 2 200"},
         "canopy: sound is off: no audio device (no driver)\n"},
        {"pulse left out",
         {nullptr, nullptr, nullptr, nullptr},
         {SoundBackend::Pulse},
         true,
         true,
         SoundBackend::Alsa,
         {"open alsa 44100 2 200"},
         ""},
        {"pulse and ALSA left out",
         {nullptr, nullptr, nullptr, nullptr},
         {SoundBackend::Pulse, SoundBackend::Alsa},
         true,
         true,
         SoundBackend::Sdl,
         {"open sdl 44100 2 200"},
         ""},
        {"the silent clock cannot be left out",
         {"no server", "no card", "no driver", nullptr},
         {SoundBackend::Silent},
         true,
         true,
         SoundBackend::Silent,
         {"open pulse 44100 2 200", "open alsa 44100 2 200", "open sdl 44100 2 200",
          "open silent 44100 2 200"},
         "canopy: sound is off: no audio device (no driver)\n"},
        {"no devices asked for: silent without a word",
         {nullptr, nullptr, nullptr, nullptr},
         {},
         false,
         true,
         SoundBackend::Silent,
         {"open silent 44100 2 200"},
         ""},
        {"not even a thread for the clock",
         {nullptr, nullptr, nullptr, "no thread"},
         {},
         false,
         false,
         SoundBackend::Silent,
         {"open silent 44100 2 200"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeChain fake(c.refusals);
        // Left out before the open, where the chain picks its output. Leaving out Silent changes
        // nothing: the expected list still ends with it, so the chain keeps its last resort.
        for (SoundBackend backend : c.left)
            fake.chain.allow(backend, false);
        ::testing::internal::CaptureStderr();
        bool opened = fake.chain.open(44100, 2, 200, c.devices, fake.feed);
        // Of several refusals only the last device's is printed: "no driver", not "no server" or
        // "no card". With no devices asked for nothing is printed, even if the clock itself fails.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(opened, c.opens);
        // Silent is the answer both when the clock runs and when nothing opened; output() being
        // null tells the two apart.
        EXPECT_EQ(fake.chain.backend(), c.backend);
        EXPECT_EQ(fake.chain.output() != nullptr, c.opens);
        // Refused outputs appear with an open and no close: the chain does not close what never
        // opened.
        EXPECT_EQ(fake.log, c.tried);
        // Copied before close(), after which output() is null.
        const std::string name = c.opens ? fake.chain.output()->name() : "";
        fake.log.clear();
        fake.chain.close();
        EXPECT_EQ(fake.log, c.opens ? Log{"close " + name} : Log{});
        EXPECT_EQ(fake.chain.output(), nullptr);
        EXPECT_EQ(fake.chain.backend(), SoundBackend::Silent);
    }
}

TEST(OutputChain, ALostOutputIsClosedAndTheSilentClockTakesOver) {
    for (int device : {0, 1, 2}) { // pulse, ALSA, SDL2
        SCOPED_TRACE(device);
        // The pointers start as null, so the outputs from index device on would open: for device
        // 2, pulse and ALSA refuse and SDL2 is the one that plays.
        std::vector<const char*> refusals(4);
        for (int i = 0; i < device; ++i)
            refusals[static_cast<size_t>(i)] = "refused";
        FakeChain fake(refusals);
        // Settings unlike the other test's: keepAlive() is given neither rate, channels nor
        // latency, so 48000 2 150 in the silent clock's open shows that the chain kept them from
        // here.
        ASSERT_TRUE(fake.chain.open(48000, 2, 150, true, fake.feed));
        // A copy, needed for the messages after the output has been replaced.
        const std::string name = fake.chain.output()->name();
        fake.log.clear();
        // Writes to the same log as the outputs, which is what shows its place between the close
        // and the next open.
        auto handOver = [&] { fake.log.push_back("hand over"); };

        // Still playing: nothing happens.
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fake.chain.keepAlive(fake.feed, handOver));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(fake.log.empty());

        *fake.lost[device] = true;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(fake.chain.keepAlive(fake.feed, handOver));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "canopy: sound is off: the " + name + " went away (gone)\n");
        // No output feeds during the hand-over; the clock starts where it ends.
        EXPECT_EQ(fake.log, (Log{"close " + name, "hand over", "open silent 48000 2 150"}));
        EXPECT_EQ(fake.chain.backend(), SoundBackend::Silent);
        EXPECT_STREQ(fake.chain.output()->name(), "silent");

        // Once is enough: the clock is never lost.
        fake.log.clear();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fake.chain.keepAlive(fake.feed, handOver));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(fake.log.empty());
    }

    // Without a thread for the clock, nothing feeds any more and nothing is open.
    FakeChain noClock({nullptr, nullptr, nullptr, "no thread"});
    ASSERT_TRUE(noClock.chain.open(44100, 2, 200, true, noClock.feed));
    *noClock.lost[0] = true;
    ::testing::internal::CaptureStderr();
    // Still true, though no clock could start: the answer says that a lost output was dropped, not
    // that another one plays. That shows only in output() being null.
    EXPECT_TRUE(noClock.chain.keepAlive(noClock.feed, [] {}));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(noClock.chain.output(), nullptr);
    EXPECT_EQ(noClock.chain.backend(), SoundBackend::Silent);
}
