// Held reads: a poll whose answer cannot change before a known time is held
// until then (bounded), so tight loops see time pass without spinning through it.
#include "tests/sim/board_ports.h"

namespace qm70::sim::test {
namespace {

TEST(Holds, ThresholdPollIsHeldExactlyUntilTheFlagSets) {
    Board b;
    b.ScanList(0, 0, kNormal);
    b.Thresholds(500, 499);
    b.Divider(10000); // 5000/s: the 500th word lands about 100 ms on
    b.WriteReg(0x424, 0x21);
    int reads = 0;
    while (!(b.Status() & 0x2000))
        ASSERT_LT(++reads, 100) << b.m->Dump();
    EXPECT_EQ(b.Count(), 500u) << "the hold ended with the 500th word, not a word later";
}

TEST(Holds, ReadsThatAreNotRepeatedCostOneBusCycle) {
    Board b;
    SimNs t0 = b.Now();
    b.Status();
    b.m->In16(kId);
    b.Status();
    b.m->In16(kData);
    b.Status();
    EXPECT_EQ(b.Now() - t0, 5 * kUs);
}

TEST(Holds, AnAnswerThatNeverChangesIsHeldForTheBound) {
    Board b;
    b.Status();
    SimNs t0 = b.Now();
    b.Status();
    EXPECT_EQ(b.Now() - t0, kSteppedHoldNs + kUs);
}

TEST(Holds, StuckBusyBitStillLetsTimePass) {
    Board b("busy=stuck");
    b.m->Out16(kCommand, 0x0027);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(b.Status() & 0x8000);
    EXPECT_GE(b.Now(), 1000 * kMs) << "a program's one-second wait bound comes";
}

TEST(Holds, SampleCounterPollIsHeldUntilItMoves) {
    Board b("trigger=now");
    b.SingleChannel(0, kNormal);
    b.Divider(1250000); // 25 ms per sample: the record takes 10 s
    b.WriteReg(0x424, 0x181);
    b.Counter(400);
    int polls = 0;
    while (b.ReadReg(0x425) | b.ReadReg(0x426))
        ASSERT_LT(++polls, 5000) << b.m->Dump();
    EXPECT_EQ(b.Count(), 400u);
    EXPECT_GE(b.Now(), 9975 * kMs);
}

TEST(Holds, CounterReadsThatMoveAreNotHeld) {
    Board b;
    b.SingleChannel(0, kNormal);
    b.Divider(88);
    b.WriteReg(0x424, 0x181);
    b.Counter(20000);
    SimNs t0 = b.Now();
    for (int i = 0; i < 10; ++i)
        b.ReadReg(0x425);
    EXPECT_EQ(b.Now() - t0, 40 * kUs) << "four bus cycles per read, no hold";
}

} // namespace
} // namespace qm70::sim::test
