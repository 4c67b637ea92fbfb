// The bus tap shows every board access, in order and timed, to each of its
// named listeners, passes every other port by, and never lets a listener's
// place be taken twice. A write is timed before it and a read after it, and a
// read's time costs a look at the clock only when a listener asks for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/tap/bus_tap.h"

namespace qm70::tap {
namespace {

// Answers every read with its port's low byte.
class EchoBus final : public BusBackend {
  public:
    std::uint16_t In16(std::uint16_t port) override { return port & 0xFF; }
    void Out16(std::uint16_t, std::uint16_t) override {}
    std::uint8_t In8(std::uint16_t port) override { return std::uint8_t(port); }
    void Out8(std::uint16_t, std::uint8_t) override {}
};

struct Seen {
    std::vector<std::string> accesses;
    void Feed(bool out, std::uint16_t port, std::uint16_t value, protocol::AccessTime&) {
        accesses.push_back((out ? "out " : "in ") + std::to_string(port) + " " +
                           std::to_string(value));
    }
};

// Asks every access's time, and keeps it.
struct Timed {
    std::vector<SimNs> times;
    void Feed(bool, std::uint16_t, std::uint16_t, protocol::AccessTime& t) {
        times.push_back(t.Exact());
    }
};

// A stepped clock that counts its readings.
class CountedClock final : public Clock {
  public:
    SimNs Now() override {
        ++readings;
        return stepped.Now();
    }
    void WaitUntil(SimNs t) override { stepped.WaitUntil(t); }
    SteppedClock stepped;
    int readings = 0;
};

// Every access takes 100 ns of the clock, as a board's would.
class SlowBus final : public BusBackend {
  public:
    explicit SlowBus(SteppedClock& clock) : clock_(clock) {}
    std::uint16_t In16(std::uint16_t) override {
        clock_.Step(100);
        return 0;
    }
    void Out16(std::uint16_t, std::uint16_t) override { clock_.Step(100); }
    std::uint8_t In8(std::uint16_t) override { return 0; }
    void Out8(std::uint16_t, std::uint8_t) override {}

  private:
    SteppedClock& clock_;
};

// A tap on a bus whose every access takes 100 ns of a counted clock.
class BusTapTiming : public ::testing::Test {
  protected:
    CountedClock clock;
    SlowBus bus{clock.stepped};
    BusTap tap{bus, clock};
};

TEST(BusTap, EveryListenerSeesTheBoardsAccessesAlike) {
    EchoBus bus;
    BusTap tap(bus, MachineClock());
    Seen capture, collector;
    tap.Show(Listener::kCapture, Sink::Of(capture));
    tap.Show(Listener::kAcquisitions, Sink::Of(collector));
    tap.Out16(0x224, 0x10);
    EXPECT_EQ(tap.In16(0x222), 0x22);
    tap.In16(0x3F8); // not the board's
    tap.Out8(0x20, 0x20);
    const std::vector<std::string> want = {"out 548 16", "in 546 34"};
    EXPECT_EQ(capture.accesses, want);
    EXPECT_EQ(collector.accesses, want);
}

TEST_F(BusTapTiming, AWriteIsTimedBeforeItAndAReadAfterIt) {
    Timed capture, collector;
    tap.Show(Listener::kCapture, Sink::Of(capture));
    tap.Show(Listener::kAcquisitions, Sink::Of(collector));
    tap.Out16(0x222, 0x8024); // 0 .. 100
    tap.In16(0x220);          // 100 .. 200
    tap.In16(0x222);          // 200 .. 300
    const std::vector<SimNs> want = {0, 200, 300};
    EXPECT_EQ(capture.times, want);
    EXPECT_EQ(collector.times, want);
    EXPECT_EQ(clock.readings, 3); // one each, however many listeners ask
}

TEST_F(BusTapTiming, AReadNobodyAsksTheTimeOfCostsNoLookAtTheClock) {
    Seen capture;
    tap.Show(Listener::kCapture, Sink::Of(capture));
    for (int i = 0; i < 1000; ++i)
        tap.In16(0x220);
    EXPECT_EQ(capture.accesses.size(), 1000u);
    EXPECT_EQ(clock.readings, 0);
}

// Keeps what each access's time was known to be no earlier than, and asks the
// exact time of the third.
struct Bounded {
    std::vector<SimNs> earliest;
    void Feed(bool, std::uint16_t, std::uint16_t, protocol::AccessTime& t) {
        earliest.push_back(t.Earliest());
        if (earliest.size() == 3) t.Exact();
    }
};

TEST_F(BusTapTiming, AReadIsKnownNoEarlierThanTheClocksLastReading) {
    Bounded capture;
    tap.Show(Listener::kCapture, Sink::Of(capture));
    tap.Out16(0x224, 1); // read at 0
    tap.In16(0x220);     // 100 .. 200
    tap.In16(0x220);     // 200 .. 300, read at 300
    tap.In16(0x220);
    const std::vector<SimNs> want = {0, 0, 0, 300};
    EXPECT_EQ(capture.earliest, want);
}

TEST(BusTap, EveryListenerHasAName) {
    for (int i = 0; i < int(Listener::kCount); ++i)
        EXPECT_NE(std::string(ListenerName(Listener(i))), "an unnamed listener") << i;
}

TEST(BusTapDeathTest, AListenersPlaceTakenTwiceEndsTheStartLoudly) {
    EchoBus bus;
    BusTap tap(bus, MachineClock());
    Seen one, two;
    tap.Show(Listener::kCapture, Sink::Of(one));
    EXPECT_DEATH(tap.Show(Listener::kCapture, Sink::Of(two)),
                 "the bus tap already shows the board to the capture");
}

} // namespace
} // namespace qm70::tap
