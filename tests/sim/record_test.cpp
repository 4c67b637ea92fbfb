// Counted records as the scope takes them: control 0x181 or 0x201, the sample
// counter, the software trigger and the trigger input.
#include <vector>

#include "tests/sim/board_ports.h"
#include "tests/support/case_name.h"

namespace qm70::sim::test {

using namespace qm70::regmap;
namespace {

// Checks when a counted record begins and ends: at the counter load, the software trigger, a
// crossing of the input, after the automatic delay, or not at all. A Records test first calls Make
// for its board, then writes the control word ahead of the counter, and Done polls the counter
// until both halves read zero. TriggerInput takes three records on a board of its own and compares
// their words. A record of 400 samples 12.5 us apart takes 5 ms, the measure for the waits below.
constexpr std::uint32_t kRecord = 400;

class Records : public ::testing::Test {
  protected:
    void Make(const std::string& settings) {
        board = std::make_unique<Board>(settings);
        board->SingleChannel(0, kNormal);
        board->Divider(625); // 12.5 us
    }
    // Arms a record of `n` samples as the scope does; `manual` adds the software trigger.
    void Arm(std::uint16_t control, bool manual, std::uint32_t n = kRecord) {
        // The control word goes first: loading the counter is what starts a 0x181 record, and a
        // software trigger given before the load is ignored.
        board->WriteReg(0x424, control);
        board->Counter(n);
        if (manual) board->Start();
    }
    // Polls the counter as SampleCountDone does, until about `limit` of simulated
    // time has passed (a held read may go a little beyond it).
    bool Done(SimNs limit = 1000 * kMs) {
        SimNs end = board->Now() + limit;
        for (;;) {
            // Taken before the read, so one last poll still begins at or after the deadline.
            bool last = board->Now() >= end;
            if ((board->ReadReg(0x425) | board->ReadReg(0x426)) == 0) return true;
            if (last) return false;
        }
    }
    // Null until Make runs, because the settings differ from test to test.
    std::unique_ptr<Board> board;
};

TEST_F(Records, SingleModeStartsWhenTheCounterIsLoaded) {
    Make("");
    Arm(0x181, false);
    ASSERT_TRUE(Done()) << board->m->Dump();
    // If the pacer ran on, these 10 ms would add 800 words.
    board->Step(10 * kMs);
    EXPECT_EQ(board->Count(), kRecord) << "the pacer stops with the record";
    EXPECT_EQ(board->ReadReg(0x424), 0x181) << "the control register keeps its value";
}

TEST_F(Records, LoadingOnlyTheLowHalfDoesNotStart) {
    Make("");
    board->WriteReg(0x424, 0x181);
    board->WriteReg(0x425, kRecord);
    board->Step(50 * kMs);
    EXPECT_EQ(board->Count(), 0u);
    // 400 fits in the low half, yet the zero high half must still be written: this write starts
    // the record.
    board->WriteReg(0x426, 0);
    EXPECT_TRUE(Done());
}

TEST_F(Records, ManualModeStartsAtTheSoftwareTrigger) {
    Make("trigger=none");
    Arm(0x201, false);
    board->Step(20 * kMs);
    EXPECT_EQ(board->ReadCounter(), kRecord);
    board->Start();
    ASSERT_TRUE(Done());
    EXPECT_EQ(board->Count(), kRecord);
    EXPECT_EQ(board->m->Faults(), 0u);
}

TEST_F(Records, TriggerNoneNeverStartsOnItsOwn) {
    Make("trigger=none");
    Arm(0x201, false);
    EXPECT_FALSE(Done(1000 * kMs));
    EXPECT_EQ(board->ReadCounter(), kRecord);
    EXPECT_EQ(board->Status() & 0x4000, 0);
}

TEST_F(Records, SoftwareTriggerBeforeTheLoadIsIgnored) {
    Make("trigger=none");
    board->WriteReg(0x424, 0x201);
    // With trigger=none, only a trigger remembered from before the load could start this record.
    board->Start();
    board->Counter(kRecord);
    EXPECT_FALSE(Done(50 * kMs));
}

TEST_F(Records, AbortEndsAWaitingRecord) {
    Make("trigger=none");
    Arm(0x201, false);
    board->WriteReg(0x412, 0);
    // A record still armed would start here.
    board->Start();
    EXPECT_FALSE(Done(50 * kMs));
    EXPECT_EQ(board->Count(), 0u);
}

struct TriggerCase {
    const char* settings;
    std::uint8_t mode;       // input mode of scan entry 0
    std::uint16_t first;     // the first word of every record
    bool rising_after_first; // how the next word moves
};

class TriggerInput : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerInput, RecordsStartOnTheSamePhaseEveryTime) {
    const TriggerCase& c = GetParam();
    Board b(std::string("ch0=sine:3:1000 ") + c.settings);
    b.SingleChannel(0, c.mode);
    b.Divider(625);
    std::vector<std::uint16_t> first_record;
    for (int record = 0; record < 3; ++record) {
        b.WriteReg(0x424, 0x201);
        b.Counter(kRecord);
        // The number of polls is bounded, so a trigger that never fires fails the count check
        // instead of hanging the test.
        for (int i = 0; i < 100000 && (b.ReadReg(0x425) | b.ReadReg(0x426)); ++i) {
        }
        ASSERT_EQ(b.Count(), kRecord) << b.m->Dump();
        std::vector<std::uint16_t> words;
        for (std::uint32_t i = 0; i < kRecord; ++i)
            words.push_back(b.Fifo());
        EXPECT_NEAR(std::int16_t(words[0]), std::int16_t(c.first), 1) << c.settings;
        // Compared as signed codes: unsigned, 0xFFFF just below 0 V would rank above 0.
        EXPECT_EQ(std::int16_t(words[1]) > std::int16_t(words[0]), c.rising_after_first);
        if (record == 0)
            first_record = words;
        else
            EXPECT_EQ(words, first_record) << "record " << record;
        // The sine's period is 1000 us, so 377 and 754 us shift the phase.
        b.Step(SimNs(record + 1) * 377 * kUs); // a new phase for the next arming
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TriggerInput,
    ::testing::Values(TriggerCase{"", kNormal, 0, true}, // default: rising through 0 V
                      TriggerCase{"trigger=rising:1.5", kNormal, Range1Code(1.5), true},
                      TriggerCase{"trigger=falling:1", kNormal, Range1Code(1), false},
                      // the trigger sees the input as read
                      TriggerCase{"", kReverse, 0, true}),
    [](const auto& info) {
        // The suffix keeps the two cases with empty settings apart, as GoogleTest needs unique
        // names.
        const TriggerCase& c = info.param;
        return qm70::test::CaseName(std::string(*c.settings ? c.settings : "default") +
                                    (c.mode == kReverse ? " reverse" : ""));
    });

TEST_F(Records, AutomaticFireWhenNoCrossingComes) {
    Make("ch0=dc:0 trigger=rising:1:10");
    Arm(0x201, false);
    // The input never reaches 1 V. At 9 ms the record still waits; fired at 10 ms, it ends near 15
    // ms, inside the limit of 19 ms.
    board->Step(9 * kMs);
    EXPECT_EQ(board->ReadCounter(), kRecord);
    EXPECT_TRUE(Done(10 * kMs));
}

TEST_F(Records, WithoutAutomaticFireALevelOutOfReachWaits) {
    // The peak of 3 V stays below 4 V, and the last field, 0, turns the automatic fire off.
    Make("ch0=sine:3:1000 trigger=rising:4:0");
    Arm(0x201, false);
    EXPECT_FALSE(Done(1000 * kMs));
}

TEST_F(Records, TriggerNowStartsAtTheLoad) {
    Make("ch0=dc:0 trigger=now");
    Arm(0x201, false);
    // 400 * 12500 ns is the record's own 5 ms; the 100 us on top leave no room for a wait.
    EXPECT_TRUE(Done(kRecord * 12500 + 100 * kUs));
}

TEST_F(Records, ControlWithoutPacerBitNeverConverts) {
    Make("");
    Arm(0x180, false);
    EXPECT_FALSE(Done(50 * kMs));
    EXPECT_EQ(board->Count(), 0u);
}

} // namespace
} // namespace qm70::sim::test
