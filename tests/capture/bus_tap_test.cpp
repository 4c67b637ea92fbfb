// The bus tap shows every board access, in order and timed, to each of its
// named listeners, passes every other port by, and never lets a listener's
// place be taken twice.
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
    void Feed(bool out, std::uint16_t port, std::uint16_t value, SimNs) {
        accesses.push_back((out ? "out " : "in ") + std::to_string(port) + " " +
                           std::to_string(value));
    }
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
