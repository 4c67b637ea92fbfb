// The decoder fed by hand, for what the programs' own sequences do not reach:
// records that never run, words past a record's end, a reset in between.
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

} // namespace
} // namespace qm70::protocol
