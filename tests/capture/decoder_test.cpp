// The decoder fed by hand, for what the programs' own sequences do not reach:
// records that never run, words past a record's end, a reset in between, a
// read whose time is looked up only when asked.
#include <gtest/gtest.h>

#include "platform/protocol/decoder.h"

namespace qm70::protocol {
namespace {

class Fed : public ::testing::Test {
  protected:
    void WriteReg(std::uint16_t reg, std::uint16_t value) {
        d.Feed(true, 0x224, value, t);
        d.Feed(true, 0x222, std::uint16_t(reg | 0x8000), t);
        t += 2000;
    }
    Origin Read() {
        t += 1000;
        EXPECT_EQ(d.Feed(false, 0x220, 0x1234, t).kind, Kind::kFifoRead);
        return d.sample().origin;
    }
    // A one-entry list on channel 5, divider 625 (12.5 us), as the scope has it.
    void Scope() {
        WriteReg(0x420, 0);
        WriteReg(0x421, 0x8005);
        WriteReg(0x42A, 625);
        WriteReg(0x42B, 0);
    }
    Decoder d;
    Ns t = 0;
};

TEST_F(Fed, ARecordStartedByTheCounterLoadHoldsExactlyItsLength) {
    Scope();
    WriteReg(0x424, 0x181);
    WriteReg(0x425, 3);
    Ns load = t;
    WriteReg(0x426, 0);
    t += 100'000;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Read(), Origin::kRecord);
        EXPECT_EQ(d.sample().channel, 5);
        EXPECT_EQ(d.sample().taken, load + i * 12500);
    }
    EXPECT_EQ(Read(), Origin::kNone); // past its end: no conversion of it
}

struct Sequence {
    const char* name;
    std::uint16_t arm, then; // control values; `then` 0xFFFF: none
};

class NoRecord : public Fed, public ::testing::WithParamInterface<Sequence> {};

// Records that convert nothing: armed without the pacer bit (what StopPaced
// leaves of 0x181 / 0x201), or ended by a control write before their start.
TEST_P(NoRecord, LeavesNoConversionToRead) {
    Scope();
    WriteReg(0x424, GetParam().arm);
    if (GetParam().then != 0xFFFF) WriteReg(0x424, GetParam().then);
    WriteReg(0x425, 3);
    WriteReg(0x426, 0);
    t += 100'000;
    EXPECT_EQ(Read(), Origin::kNone);
}

INSTANTIATE_TEST_SUITE_P(Decoder, NoRecord,
                         ::testing::Values(Sequence{"LoadStartWithoutPacer", 0x180, 0xFFFF},
                                           Sequence{"TriggerStartWithoutPacer", 0x200, 0xFFFF},
                                           Sequence{"EndedBeforeTheLoad", 0x181, 0x0000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fed, AResetEndsTheFreeRunAndForgetsTheScanList) {
    WriteReg(0x420, 0);
    WriteReg(0x421, 0x0003);
    WriteReg(0x420, 1);
    WriteReg(0x421, 0x8004);
    WriteReg(0x42A, 100);
    WriteReg(0x424, 0x21);
    t += 100'000;
    EXPECT_EQ(Read(), Origin::kPaced);
    EXPECT_EQ(d.sample().channel, 3);
    EXPECT_EQ(Read(), Origin::kPaced);
    EXPECT_EQ(d.sample().channel, 4);
    d.Feed(true, 0x22E, 0xFFFF, t);
    d.Feed(true, 0x22E, 0x0000, t);
    EXPECT_EQ(Read(), Origin::kNone);
    EXPECT_EQ(d.ScanLength(), 256u);
    EXPECT_EQ(d.scan_entry(0), 0);
}

// A read's time, looked up when first asked; counts the looks.
struct LateClock {
    Ns now = 0;
    int looks = 0;
    static Ns Look(void* clock) {
        auto* c = static_cast<LateClock*>(clock);
        ++c->looks;
        return c->now;
    }
};

struct LateRead {
    const char* name;
    Ns earliest, exact; // of the read, after the conversion's time
    Origin want;
    int looks;
};

class LateReads : public Fed, public ::testing::WithParamInterface<LateRead> {};

// Conversion 1 of a free run is taken a period after its start. What the
// bound known before looking settles costs no look; otherwise the exact time
// decides, as it would have alone.
TEST_P(LateReads, TheClockIsLookedAtOnlyWhereTheBoundDoesNotSettleTheWord) {
    Scope();
    Ns start = t;
    WriteReg(0x424, 0x21);
    Ns taken = start + 12500;
    t = taken - 2000;
    EXPECT_EQ(Read(), Origin::kPaced); // conversion 0, read before conversion 1 is due
    LateClock clock{taken + GetParam().exact};
    AccessTime at(taken + GetParam().earliest, &LateClock::Look, &clock);
    EXPECT_EQ(d.Feed(false, 0x220, 0x1234, at).kind, Kind::kFifoRead);
    EXPECT_EQ(d.sample().origin, GetParam().want);
    if (GetParam().want == Origin::kPaced) {
        EXPECT_EQ(d.sample().taken, taken);
    }
    EXPECT_EQ(clock.looks, GetParam().looks);
}

INSTANTIATE_TEST_SUITE_P(
    Decoder, LateReads,
    ::testing::Values(LateRead{"BoundPastTheConversion", 4000, 9000, Origin::kPaced, 0},
                      LateRead{"BoundAtTheConversion", 0, 9000, Origin::kPaced, 0},
                      LateRead{"BoundBeforeReadAfter", -1, 0, Origin::kPaced, 1},
                      LateRead{"ReadBeforeTheConversion", -9000, -1, Origin::kEmpty, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The end of a burst and the check that finds no overrun keep their times:
// the status read after a block is looked up, once, whoever asks.
TEST_F(Fed, TheOverrunCheckAfterABlockKeepsItsExactTime) {
    Scope();
    WriteReg(0x424, 0x21);
    t += 100'000;
    EXPECT_EQ(Read(), Origin::kPaced);
    LateClock clock{t + 777};
    AccessTime at(t, &LateClock::Look, &clock);
    d.Feed(false, 0x222, 0, at);
    EXPECT_EQ(d.acquisition().clean_at, t + 777);
    EXPECT_EQ(at.Exact(), t + 777);
    EXPECT_EQ(clock.looks, 1);
}

} // namespace
} // namespace qm70::protocol
