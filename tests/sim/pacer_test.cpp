// The pacer, the scan list, the FIFO threshold flag and the sample counter.
#include "tests/sim/board_ports.h"
#include "tests/support/case_name.h"

namespace qm70::sim::test {
namespace {

struct RateCase {
    std::uint32_t divider;
    SimNs window;
    std::uint32_t conversions; // in any window of that length
};

class PacerRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(PacerRate, OneConversionPerDividerTimeBasePeriods) {
    const RateCase& c = GetParam();
    Board b;
    b.ScanList(0, 0, kNormal);
    b.Divider(c.divider);
    b.WriteReg(0x424, 0x21);
    b.Step(c.window / 3);
    SimNs t0 = b.Now();
    std::uint32_t before = b.Count();
    b.m->clock().WaitUntil(t0 + c.window);
    EXPECT_EQ(b.Count() - before, c.conversions) << b.m->Dump();
}

INSTANTIATE_TEST_SUITE_P(Dividers, PacerRate,
                         ::testing::Values(RateCase{10000, 10 * kMs, 50},  // 5000/s
                                           RateCase{625, 5 * kMs, 400},    // the scope's fastest
                                           RateCase{88, 1760 * kUs, 1000}, // 568 kHz
                                           RateCase{1, 1760 * kUs, 1000},  // the converter's limit
                                           RateCase{0, 1760 * kUs, 1000},
                                           RateCase{1250000, 250 * kMs, 10}), // both halves
                         [](const auto& info) {
                             return "divider_" + std::to_string(info.param.divider);
                         });

class FourChannelScan : public ::testing::Test {
  protected:
    Board b{"ch0=dc:0.5 ch1=dc:1 ch2=dc:1.5 ch3=dc:2"};
    static std::uint16_t CodeOf(unsigned word) { return Range1Code(0.5 * (word % 4 + 1)); }
};

TEST_F(FourChannelScan, PacerConvertsTheListInOrderFromEntryZero) {
    b.ScanList(0, 3, kNormal);
    b.Divider(100);
    b.WriteReg(0x424, 0x21);
    b.Step(1 * kMs);
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(b.Fifo(), CodeOf(i)) << i;
}

TEST_F(FourChannelScan, ControlZeroStopsThePacer) {
    b.ScanList(0, 3, kNormal);
    b.Divider(1000);
    b.WriteReg(0x424, 0x21);
    b.Step(1 * kMs);
    b.WriteReg(0x424, b.ReadReg(0x424) & 0xFFDE);
    std::uint32_t stopped = b.Count();
    b.Step(10 * kMs);
    EXPECT_EQ(b.Count(), stopped);
    EXPECT_GE(stopped, 49u);
}

TEST_F(FourChannelScan, ScanPositionRegisterPicksTheNextEntry) {
    b.ScanList(0, 3, kNormal, true);
    b.WriteReg(0x422, 2);
    EXPECT_EQ(b.Convert(), CodeOf(2));
    EXPECT_EQ(b.Convert(), CodeOf(3));
    EXPECT_EQ(b.Convert(), CodeOf(0)) << "the last-entry flag wraps to entry 0";
}

TEST(Threshold, SetAtTheFirstLevelClearedAtTheSecond) {
    Board b("fifo=64");
    b.ScanList(0, 0, kNormal, true);
    b.Thresholds(10, 5);
    auto flag = [&] { return (b.Status() & 0x2000) != 0; };
    auto convert = [&](int n) {
        for (int i = 0; i < n; ++i) {
            b.Start();
            b.Step(2 * kUs);
        }
    };
    auto read = [&](int n) {
        for (int i = 0; i < n; ++i)
            b.Fifo();
    };
    struct Step {
        int convert, read;
        std::uint32_t count;
        bool flag;
    } steps[] = {{9, 0, 9, false}, {1, 0, 10, true}, {0, 4, 6, true}, {0, 1, 5, false},
                 {4, 0, 9, false}, {1, 0, 10, true}, {3, 0, 13, true}};
    for (const Step& s : steps) {
        convert(s.convert);
        read(s.read);
        EXPECT_EQ(b.Count(), s.count);
        EXPECT_EQ(flag(), s.flag) << "at " << s.count << " words: " << b.m->Dump();
    }
    b.WriteReg(0x27, 20); // above the count, but 13 is above the clear level too: kept
    EXPECT_TRUE(flag());
    b.WriteReg(0x28, 13);
    EXPECT_FALSE(flag()) << "a new clear level applies at once";
}

// A full FIFO that overflows: the flag is set when the set level lies within
// the FIFO; a FIFO smaller than the set level can never hold such a block,
// and losing words does not make it pretend it does.
TEST(Threshold, WhileTheFifoOverflows) {
    struct {
        std::uint16_t set, clear, status;
    } cases[] = {{16, 15, 0x6000}, {20, 19, 0x4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        Board b("fifo=16");
        b.ScanList(0, 0, kNormal);
        b.Thresholds(c.set, c.clear);
        b.Divider(88);
        b.WriteReg(0x424, 0x21);
        b.Step(1 * kMs);
        EXPECT_EQ(b.Status(), c.status) << b.m->Dump();
        EXPECT_EQ(b.Count(), 16u);
    }
}

// The words behind a loss are not the scans they seem to be: the flag stays
// set however far the count falls, until the FIFO has been emptied with the
// pacer stopped, or the board is reset.
TEST(Threshold, AnOverflowHoldsTheFlagUntilAFlushWithThePacerStopped) {
    Board b("fifo=16");
    auto flag = [&] { return (b.Status() & 0x2000) != 0; };
    auto overflow = [&] {
        b.ScanList(0, 0, kNormal);
        b.Thresholds(8, 7);
        b.Divider(88);
        b.WriteReg(0x424, 0x21);
        b.Step(1 * kMs);
        b.Divider(500000); // 10 ms apart from now on: reads outrun the pacer
    };
    auto empty = [&] {
        while (b.Status() & 0x4000)
            b.Fifo();
    };
    overflow();
    ASSERT_NE(b.m->Dump().find(" held"), std::string::npos) << b.m->Dump();
    empty();
    EXPECT_TRUE(flag()) << "read empty while the pacer runs: " << b.m->Dump();
    b.WriteReg(0x424, 0);
    empty();
    EXPECT_FALSE(flag()) << "emptied once stopped: " << b.m->Dump();

    overflow();
    b.WriteReg(0x424, 0);
    b.Fifo();
    EXPECT_TRUE(flag()) << "stopped but not yet empty";
    empty();
    EXPECT_FALSE(flag()) << b.m->Dump();

    overflow();
    b.ResetBoard();
    EXPECT_FALSE(flag()) << b.m->Dump();
}

TEST(Threshold, NeverSetsWithTheFault) {
    Board b("threshold=never");
    b.ScanList(0, 0, kNormal, true);
    b.Thresholds(2, 1);
    for (int i = 0; i < 4; ++i) {
        b.Start();
        b.Step(2 * kUs);
    }
    EXPECT_EQ(b.Status(), 0x4000);
}

TEST(Counter, CountsEveryConversionDownToZero) {
    Board b;
    b.ScanList(0, 0, kNormal);
    b.Counter(100);
    b.Divider(100000); // 2 ms
    b.WriteReg(0x424, 0x21);
    b.Step(11 * kMs);
    std::uint32_t left = b.ReadCounter();
    EXPECT_EQ(left + b.Count(), 100u);
    EXPECT_LT(left, 100u);
    b.Step(300 * kMs);
    EXPECT_EQ(b.ReadCounter(), 0u) << "it stops at zero";
    EXPECT_GT(b.Count(), 100u) << "a free run without 0x80 goes on";
}

TEST(Counter, CountedFreeRunStopsAtZero) {
    Board b;
    b.ScanList(0, 0, kNormal);
    b.Counter(100);
    b.Divider(1000);
    b.WriteReg(0x424, 0xA1);
    b.Step(10 * kMs);
    EXPECT_EQ(b.Count(), 100u);
    EXPECT_EQ(b.ReadCounter(), 0u);
}

TEST(Counter, HoldsThirtyTwoBitsInTwoHalves) {
    Board b;
    b.Counter(0x10000);
    EXPECT_EQ(b.ReadReg(0x425), 0);
    EXPECT_EQ(b.ReadReg(0x426), 1);
    b.Counter(0x12345678);
    EXPECT_EQ(b.ReadCounter(), 0x12345678u);
}

} // namespace
} // namespace qm70::sim::test
