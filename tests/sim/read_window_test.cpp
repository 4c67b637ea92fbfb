// A burst of FIFO reads on the real clock is answered by the bus from the
// board's FIFO in place (the read window). It must deliver the same words and
// leave the same board as reads the machine answers one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bus/backend.h"
#include "platform/bus/bus.h"
#include "platform/core/events.h"
#include "platform/trace/trace.h"
#include "recording_bus.h"
#include "tests/sim/board_ports.h"

namespace qm70::sim::test {
namespace {

// More than a few windows' worth, and not a whole number of scans.
constexpr int kWords = 1000;

// Every channel at its own level, no noise: word i is channel i % 16's code
// whenever it was converted.
std::string Levels() {
    std::string s = "inputs=single";
    for (int ch = 0; ch < 16; ++ch)
        s += " ch" + std::to_string(ch) + "=dc:" + std::to_string(0.25 * (ch + 1));
    return s;
}

std::uint16_t Expected(int word) {
    return Range1Code(0.25 * (word % 16 + 1));
}

// A finished record of kWords samples over all 16 channels, waiting in the
// FIFO, on the real clock, with the threshold flag's levels `set` and `clear`.
struct Recorded {
    Board b{Levels(), /*stepped=*/false};
    explicit Recorded(std::uint16_t set = 0xFFFF, std::uint16_t clear = 0xFFFE) {
        b.ScanList(0, 15, kNormal);
        b.Divider(88);
        b.Thresholds(set, clear);
        b.WriteReg(0x424, 0x181);
        b.Counter(kWords);
        while (b.ReadCounter() != 0) {
        }
    }
};

enum class Way { kThroughTheBus, kFromTheMachine };

struct Case {
    const char* name;
    Way way;
    std::uint16_t set, clear; // the flag's levels
};

class ReadWindow : public ::testing::TestWithParam<Case> {
  protected:
    void TearDown() override { SetBusBackend(nullptr); }
    std::uint16_t Read(Recorded& r) {
        return GetParam().way == Way::kThroughTheBus ? PortIn16(kFifo) : r.b.m->In16(kFifo);
    }
};

TEST_P(ReadWindow, DeliversTheWordsAndLeavesTheBoardAsReadsOneByOne) {
    const Case& c = GetParam();
    Recorded r(c.set, c.clear);
    if (c.way == Way::kThroughTheBus) SetBusBackend(r.b.m.get());
    // The flag as the board shows it once `left` words are left: set from the
    // start, it clears when a read takes the count to the clear level.
    auto flag = [&](int left) -> std::uint16_t {
        return kWords >= c.set && left > c.clear ? 0x2000 : 0;
    };
    std::vector<std::uint16_t> words;
    for (int stop : {kWords / 4, kWords / 2, kWords * 3 / 4, kWords}) {
        while (words.size() < std::size_t(stop))
            words.push_back(Read(r));
        // (Run in one process after the trace's tests, a trace is open: then
        // every read goes to the machine, and is traced.)
        if (c.way == Way::kThroughTheBus && !trace::Enabled() && stop < kWords) {
            EXPECT_EQ(detail::g_read_window.owner, r.b.m.get()) << "the burst went the short way";
        }
        // The machine has the bus's reads on its books at once.
        int left = kWords - stop;
        EXPECT_EQ(r.b.Status() & 0x6000, (left > 0 ? 0x4000 : 0) | flag(left)) << stop;
        EXPECT_EQ(r.b.Count(), std::uint32_t(left));
    }
    for (int i = 0; i < kWords; ++i)
        ASSERT_EQ(words[i], Expected(i)) << "word " << i;
    EXPECT_EQ(r.b.m->Faults(), 0u);
    // An empty FIFO answers the word it delivered last.
    EXPECT_EQ(Read(r), Expected(kWords - 1));
    EXPECT_EQ(r.b.m->Faults(), 1u);
}

// The flag's levels: out of reach; set before the burst and cleared in the
// middle of a window's stretch of the FIFO.
INSTANTIATE_TEST_SUITE_P(
    Ways, ReadWindow,
    ::testing::Values(Case{"BusFlagNever", Way::kThroughTheBus, 0xFFFF, 0xFFFE},
                      Case{"MachineFlagNever", Way::kFromTheMachine, 0xFFFF, 0xFFFE},
                      Case{"BusFlagClearsMidway", Way::kThroughTheBus, 600, 333},
                      Case{"MachineFlagClearsMidway", Way::kFromTheMachine, 600, 333}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ReadWindowEnds, WhenTheBusChangesHands) {
    Recorded r;
    SetBusBackend(r.b.m.get());
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(PortIn16(kFifo), Expected(i));
    SetBusBackend(nullptr);
    EXPECT_EQ(PortIn16(kFifo), 0xFFFF) << "the empty bus floats; no word of the old window";
    EXPECT_EQ(r.b.m->In16(kFifo), Expected(10));
    EXPECT_EQ(r.b.Count(), std::uint32_t(kWords - 11));
}

// An event that may not be taken in a signal's handler waits for an
// instruction boundary; a read from the window is none, so the next read goes
// to the machine, whose instruction takes it, and the burst's words go on.
TEST(ReadWindowEnds, WhenAnEventWaitsForAnInstructionBoundary) {
    Recorded r;
    SetBusBackend(r.b.m.get());
    core::InitMainFlow();
    static int taken;
    taken = 0;
    core::SetEventHandler(core::Event::kStop, [] { ++taken; });
    core::SetEndsInHandlers(false);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(PortIn16(kFifo), Expected(i));
    if (!trace::Enabled()) {
        ASSERT_EQ(detail::g_read_window.owner, r.b.m.get());
    }
    core::Post(core::Event::kStop);
    EXPECT_EQ(taken, 0) << "not in the handler";
    EXPECT_EQ(PortIn16(kFifo), Expected(10));
    EXPECT_EQ(taken, 1) << "at the end of the read the machine answered";
    for (int i = 11; i < 20; ++i)
        ASSERT_EQ(PortIn16(kFifo), Expected(i));
    EXPECT_EQ(r.b.Count(), std::uint32_t(kWords - 20));
    core::SetEndsInHandlers(true);
    core::SetEventHandler(core::Event::kStop, nullptr);
    SetBusBackend(nullptr);
}

TEST(ReadWindowEnds, NeverOpensBehindAnotherBackend) {
    // A capture tap (here a recording bus) must see every read.
    Recorded r;
    RecordingBus tap(r.b.m.get());
    SetBusBackend(&tap);
    for (int i = 0; i < kWords; ++i)
        ASSERT_EQ(PortIn16(kFifo), Expected(i));
    EXPECT_EQ(tap.log().size(), std::size_t(kWords));
    SetBusBackend(nullptr);
}

} // namespace
} // namespace qm70::sim::test
