/*
 * Checks the board library against a recording bus: a test scripts the values a port will return,
 * runs an operation and compares the logged accesses with the exact list expected. Register
 * numbers go to port 0x222 and values pass through 0x224, so the order of accesses matters as much
 * as their content. Single tests cover the waiting loops, and a table of longer operations runs
 * twice, once for order and once against the register map.
 */
#include <cmath>
#include <functional>

#include "bus_fixture.h"
#include "platform/regmap/qm70_registers.h"

namespace qm70::test {
namespace {

// The ports are globals at offsets 0, 2, 4, 6 and 14 from the base, so SetBaseAddress has to run
// before an access.
TEST(BoardPorts, BaseAddressGivesTheFivePorts) {
    SetBaseAddress(0x220);
    EXPECT_EQ(FifoPort, 0x220);
    EXPECT_EQ(CommandPort, 0x222);
    EXPECT_EQ(DataPort, 0x224);
    EXPECT_EQ(IdPort, 0x226);
    EXPECT_EQ(ResetPort, 0x22E);
}

// The value goes out before the command, which carries the register number plus 0x8000. Polling
// goes on through 0xC000 and stops at 0x4000, so bit 0x8000 alone means busy.
TEST_F(BoardOnRecordingBus, WriteRegWaitsUntilBusyClears) {
    bus.Script(0x222, {0x8000, 0xC000, 0x4000});
    WriteReg(0x424, 0x10);
    EXPECT_EQ(bus.Dump(), "out16 0x0224 0x0010\n"
                          "out16 0x0222 0x8424\n"
                          "in16 0x0222 0x8000\n"
                          "in16 0x0222 0xc000\n"
                          "in16 0x0222 0x4000\n");
}

// The data port is read once, after the status has lost 0x8000; an earlier read would change the
// log and fail the comparison.
TEST_F(BoardOnRecordingBus, ReadRegReadsDataOnlyAfterBusyClears) {
    bus.Script(0x222, {0x8000, 0x8000, 0});
    bus.Script(0x224, {3});
    EXPECT_EQ(ReadReg(0x2D), 3);
    EXPECT_EQ(bus.Dump(), "out16 0x0222 0x002d\n"
                          "in16 0x0222 0x8000 x2\n"
                          "in16 0x0222 0x0000\n"
                          "in16 0x0224 0x0003\n");
}

// Writing 0 to the FIFO port starts the conversion, and status bit 0x4000 announces that a sample
// can be read. Here the third poll finds it.
TEST_F(BoardOnRecordingBus, PolledSampleStartsAConversionAndWaitsForTheFifo) {
    bus.Script(0x222, {0, 0, 0x4000});
    bus.Script(0x220, {0x1234});
    EXPECT_EQ(ReadPolledSample(), 0x1234);
    EXPECT_EQ(bus.Dump(), "out16 0x0220 0x0000\n"
                          "in16 0x0222 0x0000 x2\n"
                          "in16 0x0222 0x4000\n"
                          "in16 0x0220 0x1234\n");
}

// 0x6000 still counts as holding data, since its 0x4000 bit is set. Each such status is followed
// by one read, and the loop ends on the first status without it.
TEST_F(BoardOnRecordingBus, FlushReadsUntilTheFirstEmptyStatus) {
    bus.Script(0x222, {0x4000, 0x6000, 0});
    FlushFifo();
    EXPECT_EQ(bus.Dump(), "in16 0x0222 0x4000\n"
                          "in16 0x0220 0x0000\n"
                          "in16 0x0222 0x6000\n"
                          "in16 0x0220 0x0000\n"
                          "in16 0x0222 0x0000\n");
}

// Nothing is scripted, and the expected log shows the bus then returning 0, which means empty.
TEST_F(BoardOnRecordingBus, FlushOfAnEmptyFifoReadsTheStatusOnce) {
    FlushFifo();
    EXPECT_EQ(bus.Dump(), "in16 0x0222 0x0000\n");
}

// 0xCAFF and 0x4AFE each differ from 0xCAFE in one bit, so the match has to be exact, and a
// mismatch is not retried.
TEST_F(BoardOnRecordingBus, IdentificationIsOneReadOfTheIdPort) {
    bus.Script(0x226, {0xCAFE, 0xCAFF, 0x4AFE});
    EXPECT_TRUE(BoardPresent());
    EXPECT_FALSE(BoardPresent());
    EXPECT_FALSE(BoardPresent());
    EXPECT_EQ(bus.Dump(), "in16 0x0226 0xcafe\nin16 0x0226 0xcaff\nin16 0x0226 0x4afe\n");
}

// One operation, the values its register reads find, and the exact accesses.
struct SequenceCase {
    const char* name;
    std::function<void()> run;
    std::vector<std::uint16_t> data_reads;
    std::vector<BusAccess> expected;
};

class BoardSequence : public BoardOnRecordingBus,
                      public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(BoardSequence, PortsInOrder) {
    const SequenceCase& c = GetParam();
    bus.Script(0x224, c.data_reads);
    c.run();
    EXPECT_EQ(Log(), Text(c.expected));
}

// The library writes its register numbers plainly; each must be a register
// of the board's map, and a write one that takes writes.
TEST_P(BoardSequence, RegistersAreTheMapsWithTheAccessTheyNeed) {
    const SequenceCase& c = GetParam();
    bus.Script(0x224, c.data_reads);
    c.run();
    for (const BusAccess& a : bus.log()) {
        // Register numbers travel in writes to the command port; reads of it return status.
        if (!a.out || a.port != CommandPort) continue;
        std::uint16_t number = a.value & regmap::kRegisterMask;
        bool write = a.value & regmap::kWriteFlag;
        const regmap::Register* r = regmap::FindRegister(number);
        // Stops this case here, because r is dereferenced below.
        ASSERT_NE(r, nullptr) << ToString(a) << ": no register 0x" << std::hex << number;
        if (write) {
            EXPECT_EQ(r->access, regmap::Access::kReadWrite) << ToString(a) << ": " << r->name;
        }
    }
}

// The pacer counts 50 MHz periods, so a divider is 50000000 / rate: 1 per second gives 50000000,
// written as low word 0xF080 and high word 0x02FA. In scan lists the last entry alone carries
// 0x8000, and a first channel above the last writes no entry at all. The 0xFFFF case checks that
// the loop ends at the largest 16-bit channel. Stopping paced conversion clears the bits of 0x21
// and keeps the others, so 0x181 becomes 0x180.
const SequenceCase kSequences[] = {
    {"ResetBoard",
     [] { ResetBoard(); },
     {},
     {{true, 16, 0x22E, 0xFFFF}, {true, 16, 0x22E, 0x0000}}},
    {"StopBoard", [] { StopBoard(); }, {}, W(0x412, 0)},
    {"SetSingleChannel_0_Normal",
     [] { SetSingleChannel(0, Normal); },
     {},
     Seq({W(0x424, 0), W(0x420, 0), W(0x422, 0), W(0x421, 0x8000), W(0x424, 0x10)})},
    {"SetSingleChannel_keeps_low_channel_bits",
     [] { SetSingleChannel(0x13, Ground); },
     {},
     Seq({W(0x424, 0), W(0x420, 0), W(0x422, 0), W(0x421, 0x9813), W(0x424, 0x10)})},
    {"SelectChannel_5_Reverse",
     [] { SelectChannel(5, Reverse); },
     {},
     Seq({W(0x420, 0), W(0x421, 0x8805)})},
    {"SetScanList_0_7",
     [] { SetScanList(0, 7, Normal); },
     {},
     Seq({W(0x424, 0), W(0x420, 0), W(0x421, 0), W(0x420, 1), W(0x421, 1), W(0x420, 2), W(0x421, 2),
          W(0x420, 3), W(0x421, 3), W(0x420, 4), W(0x421, 4), W(0x420, 5), W(0x421, 5), W(0x420, 6),
          W(0x421, 6), W(0x420, 7), W(0x421, 0x8007), W(0x422, 0)})},
    {"SetScanList_3_3",
     [] { SetScanList(3, 3, Normal); },
     {},
     Seq({W(0x424, 0), W(0x420, 0), W(0x421, 0x8003), W(0x422, 0)})},
    {"SetScanList_first_above_last",
     [] { SetScanList(5, 3, Normal); },
     {},
     Seq({W(0x424, 0), W(0x422, 0)})},
    {"SetScanList_to_0xFFFF_ends",
     [] { SetScanList(0xFFFF, 0xFFFF, Reverse); },
     {},
     Seq({W(0x424, 0), W(0x420, 0), W(0x421, 0x88FF), W(0x422, 0)})},
    {"ReadRange", [] { ReadRange(); }, {2}, R(0x2D, 2)},
    {"Rate_5000", [] { SetConversionRate(5000); }, {}, Seq({W(0x42A, 10000), W(0x42B, 0)})},
    {"Rate_1000", [] { SetConversionRate(1000); }, {}, Seq({W(0x42A, 0xC350), W(0x42B, 0)})},
    {"Rate_570000", [] { SetConversionRate(570000); }, {}, Seq({W(0x42A, 88), W(0x42B, 0)})},
    {"Rate_half_goes_up", [] { SetConversionRate(20000000); }, {}, Seq({W(0x42A, 3), W(0x42B, 0)})},
    {"Rate_quotient_one_half",
     [] { SetConversionRate(100000000); },
     {},
     Seq({W(0x42A, 1), W(0x42B, 0)})},
    {"Rate_slow_needs_high_word",
     [] { SetConversionRate(1); },
     {},
     Seq({W(0x42A, 0xF080), W(0x42B, 0x02FA)})},
    {"Interval_25ms",
     [] { SetConversionInterval(0.025); },
     {},
     Seq({W(0x42A, 0x12D0), W(0x42B, 0x0013)})},
    {"Interval_12_5us",
     [] { SetConversionInterval(12.5e-6); },
     {},
     Seq({W(0x42A, 625), W(0x42B, 0)})},
    {"StartPaced_from_0", [] { StartPaced(); }, {0}, Seq({R(0x424, 0), W(0x424, 0x21)})},
    {"StartPaced_keeps_other_bits",
     [] { StartPaced(); },
     {0x10},
     Seq({R(0x424, 0x10), W(0x424, 0x31)})},
    {"StopPaced_after_start", [] { StopPaced(); }, {0x21}, Seq({R(0x424, 0x21), W(0x424, 0)})},
    {"StopPaced_on_0x181", [] { StopPaced(); }, {0x181}, Seq({R(0x424, 0x181), W(0x424, 0x180)})},
    {"StopPaced_on_0x201", [] { StopPaced(); }, {0x201}, Seq({R(0x424, 0x201), W(0x424, 0x200)})},
    {"Thresholds",
     [] { SetFifoThresholds(16000, 15999); },
     {},
     Seq({W(0x27, 0x3E80), W(0x28, 0x3E7F)})},
    {"SampleCount_400", [] { SetSampleCount(400); }, {}, Seq({W(0x425, 400), W(0x426, 0)})},
    {"SampleCount_65536", [] { SetSampleCount(65536); }, {}, Seq({W(0x425, 0), W(0x426, 1)})},
    {"SampleCountDone_low_then_high",
     [] { (void)SampleCountDone(); },
     {0, 1},
     Seq({R(0x425, 0), R(0x426, 1)})},
    {"InterruptLine_5", [] { SetInterruptLine(5); }, {}, Seq({W(0x414, 0x05), W(0x414, 0x55)})},
    {"InterruptLine_10", [] { SetInterruptLine(10); }, {}, Seq({W(0x414, 0x0A), W(0x414, 0x5A)})},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, BoardSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardOnRecordingBus, SampleCountIsDoneOnlyWhenBothHalvesAreZero) {
    // Pairs of low and high half: (0, 1), (7, 0), (0, 0). One nonzero half means samples remain.
    bus.Script(0x224, {0, 1, 7, 0, 0, 0});
    EXPECT_FALSE(SampleCountDone()); // 65536: low half 0, high half 1
    EXPECT_FALSE(SampleCountDone());
    EXPECT_TRUE(SampleCountDone());
}

// Rounds to nearest with halves up and holds the result within 1 to 0x7FFFFFFF. Zero and negative
// counts mean the slowest pace, not the fastest.
TEST(Divider, DefinedOutsideTheProgramsRange) {
    struct {
        double periods;
        std::int32_t divider;
    } cases[] = {
        {87.72, 88},
        {2.5, 3},
        {0.5, 1},
        {0.2, 1}, // faster than the pacer goes: as fast as it goes
        {0.0, 0x7FFFFFFF},
        {-10000.0, 0x7FFFFFFF}, // a rate of 0 or below: slowest
        {2147483647.0, 0x7FFFFFFF},
        {1e300, 0x7FFFFFFF},
        {2147483646.4, 2147483646},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DividerOf(c.periods), c.divider) << c.periods;
    // A rate of 0 becomes infinity here, and NaN compares false with both bounds, so neither may
    // reach a plain integer conversion.
    EXPECT_EQ(DividerOf(50000000.0 / 0.0), 0x7FFFFFFF);
    EXPECT_EQ(DividerOf(std::nan("")), 0x7FFFFFFF);
}

} // namespace
} // namespace qm70::test
