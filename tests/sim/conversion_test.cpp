// Single conversions: quantization, input modes, jumpers, FIFO order and overflow.
#include <cstdlib>
#include <set>
#include <vector>

#include "tests/sim/board_ports.h"
#include "tests/support/case_name.h"

namespace qm70::sim::test {

using namespace qm70::regmap;
namespace {

struct QuantCase {
    const char* settings;
    std::uint16_t code;
};

class Quantization : public ::testing::TestWithParam<QuantCase> {};

TEST_P(Quantization, CodeNearestToVoltsOverVoltsPerCode) {
    Board b(GetParam().settings);
    b.SingleChannel(0, kNormal);
    EXPECT_EQ(b.Convert(), GetParam().code) << GetParam().settings;
}

// At 1 V, range 1 gives 1 / (5/32767) = 6553.4, rounded to 6553 = 0x1999. Full scale is 32767
// codes each way, so -5 V is 0x8001; -5.00015 V is -32767.98 codes and reaches 0x8000, where lower
// voltages stay.
INSTANTIATE_TEST_SUITE_P(
    RangeEdges, Quantization,
    ::testing::Values(
        // +-5 V: 5/32767 V per code, two's complement.
        QuantCase{"range=1 ch0=dc:0", 0x0000}, QuantCase{"range=1 ch0=dc:1", 0x1999},
        QuantCase{"range=1 ch0=dc:5", 0x7FFF}, QuantCase{"range=1 ch0=dc:7", 0x7FFF},
        QuantCase{"range=1 ch0=dc:-5", 0x8001}, QuantCase{"range=1 ch0=dc:-5.00015", 0x8000},
        QuantCase{"range=1 ch0=dc:-9", 0x8000},
        QuantCase{"range=1 ch0=dc:0.0000915", 0x0001}, // 0.6 code
        QuantCase{"range=1 ch0=dc:0.000061", 0x0000},  // 0.4 code
        QuantCase{"range=1 ch0=dc:-0.0000915", 0xFFFF},
        // +-2.5 V
        QuantCase{"range=2 ch0=dc:1", 0x3333}, QuantCase{"range=2 ch0=dc:2.5", 0x7FFF},
        QuantCase{"range=2 ch0=dc:3", 0x7FFF}, QuantCase{"range=2 ch0=dc:-2.5", 0x8001},
        QuantCase{"range=2 ch0=dc:-3", 0x8000},
        // 0..+5 V: 5/65535 V per code, unsigned.
        QuantCase{"range=3 ch0=dc:0", 0x0000}, QuantCase{"range=3 ch0=dc:1", 0x3333},
        QuantCase{"range=3 ch0=dc:5", 0xFFFF}, QuantCase{"range=3 ch0=dc:6", 0xFFFF},
        QuantCase{"range=3 ch0=dc:-1", 0x0000},
        // Any other jumper code converts like range 1.
        QuantCase{"range=0 ch0=dc:1", 0x1999}, QuantCase{"range=4 ch0=dc:-9", 0x8000},
        QuantCase{"range=65535 ch0=dc:5", 0x7FFF}),
    [](const auto& info) { return qm70::test::CaseName(info.param.settings); });

TEST(InputModes, ReverseNegatesReferenceAndGroundAreFixed) {
    // With the default range 1, 1 V is 6553 and reversed -6553, that is 65536 - 6553 = 0xE667. The
    // reference reads 13107 = 0x3333, 2 V in this range, though channel 0 has 1 V.
    struct {
        std::uint8_t mode;
        std::uint16_t code;
    } cases[] = {{kNormal, 0x1999}, {kReverse, 0xE667}, {kReference, 0x3333}, {kGround, 0x0000}};
    Board b("ch0=dc:1");
    for (auto c : cases) {
        b.SingleChannel(0, c.mode);
        EXPECT_EQ(b.Convert(), c.code) << "mode " << int(c.mode);
    }
}

TEST(InputModes, InternalInputsCarryNoCableNoise) {
    // Giving noise here also keeps Board from putting noise=0 in front. Half a volt could move a
    // code by thousands, so the exact codes show that none was added.
    Board b("ch0=dc:1 noise=0.5");
    for (int i = 0; i < 20; ++i) {
        b.SingleChannel(0, kReference);
        EXPECT_EQ(b.Convert(), 0x3333);
        b.SingleChannel(0, kGround);
        EXPECT_EQ(b.Convert(), 0x0000);
    }
}

TEST(Jumpers, RangeAndInputConfigurationReadBack) {
    struct {
        const char* settings;
        std::uint16_t range;
        bool single_ended;
    } cases[] = {{"", 1, true},
                 {"range=2", 2, true},
                 {"range=3 inputs=differential", 3, false},
                 {"range=4660 inputs=single", 4660, true},
                 {"range=0", 0, true}};
    for (auto c : cases) {
        Board b(c.settings);
        EXPECT_EQ(b.ReadReg(0x2D), c.range) << c.settings;
        EXPECT_EQ(b.ReadReg(0x31) != 0, c.single_ended) << c.settings;
    }
}

TEST(Jumpers, DifferentialInputsHaveEightChannels) {
    // With pairs the channel number wraps at eight, 9 % 8 = 1, so channel 9 reads the 1 V of ch1;
    // single-ended it has its own 2 V.
    const char* signals = "ch1=dc:1 ch9=dc:2";
    Board single(std::string("inputs=single ") + signals);
    Board diff(std::string("inputs=differential ") + signals);
    single.SingleChannel(9, kNormal);
    diff.SingleChannel(9, kNormal);
    EXPECT_EQ(single.Convert(), Range1Code(2));
    EXPECT_EQ(diff.Convert(), Range1Code(1)) << "channel 9 of 8 pairs is pair 1";
}

// Four channels at four levels, converted in scan-list order by FIFO-port writes.
class FourChannels : public ::testing::Test {
  protected:
    Board b{"fifo=16 ch0=dc:0.5 ch1=dc:1 ch2=dc:1.5 ch3=dc:2"};
    // Conversions are numbered from 0 and the scan list repeats after four: conversion 5 gives 5 %
    // 4 + 1 = 2, so 1 V.
    static std::uint16_t CodeOf(unsigned conversion) {
        return Range1Code(0.5 * (conversion % 4 + 1));
    }
    void Conversions(int n) {
        for (int i = 0; i < n; ++i) {
            b.Start();
            // Lets the conversion end before the next Start; one that comes too early is refused
            // and counted as a fault.
            b.Step(2 * kUs);
        }
    }
    void SetUp() override { b.ScanList(0, 3, kNormal, true); }
};

TEST_F(FourChannels, FifoDeliversTheOldestWordFirst) {
    Conversions(8);
    EXPECT_EQ(b.Count(), 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(b.Fifo(), CodeOf(i)) << i;
    EXPECT_EQ(b.Status() & 0x4000, 0);
}

TEST_F(FourChannels, ReadingAnEmptyFifoRepeatsTheLastWordAndFaults) {
    Conversions(2);
    b.Fifo();
    std::uint16_t last = b.Fifo();
    // Two conversions, two reads: this third read finds the FIFO empty and gets the output latch
    // again.
    EXPECT_EQ(b.Fifo(), last);
    EXPECT_EQ(b.m->Faults(), 1u);
    b.ResetBoard();
    EXPECT_EQ(b.Fifo(), 0) << "reset clears the output latch";
}

TEST_F(FourChannels, OverflowLosesTheNewestWordsAndCountsThem) {
    // Conversions 0 to 15 fill the 16 words; 16, 17 and 18 are lost, yet they move the scan list
    // on. So conversion 19 reads channel 19 % 4 = 3, 2 V, where a list held back by the full FIFO
    // would give channel 0.
    Conversions(19);
    EXPECT_EQ(b.Count(), 16u);
    EXPECT_NE(b.m->Dump().find("lost=3"), std::string::npos) << b.m->Dump();
    EXPECT_EQ(b.Fifo(), CodeOf(0));
    Conversions(1); // conversion 19 finds room again
    for (unsigned i = 1; i < 16; ++i)
        EXPECT_EQ(b.Fifo(), CodeOf(i)) << i;
    EXPECT_EQ(b.Fifo(), CodeOf(19));
    EXPECT_EQ(b.Status() & 0x4000, 0);
}

TEST_F(FourChannels, StartWhileConvertingIsRefused) {
    b.Start();
    // Comes one port access after the first, while that conversion still runs.
    b.Start();
    b.Step(5 * kUs);
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(b.m->Faults(), 1u);
}

TEST_F(FourChannels, FifoWriteWithoutAConversionModeIsAFault) {
    // Takes away the software-conversion state SetUp left, so the FIFO write below finds nothing
    // to start.
    b.WriteReg(0x424, 0);
    b.Start();
    b.Step(5 * kUs);
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(b.m->Faults(), 1u);
}

std::vector<std::uint16_t> NoisyReadings(const std::string& seed) {
    // A new Board for each call starts the noise afresh from the seed; a shared one would go on
    // with its sequence, and equal seeds would not give equal lists.
    Board b("ch0=dc:1 noise=0.01 " + seed);
    b.SingleChannel(0, kNormal);
    std::vector<std::uint16_t> codes;
    for (int i = 0; i < 50; ++i)
        codes.push_back(b.Convert());
    return codes;
}

TEST(Noise, BoundedAndReproducibleFromTheSeed) {
    std::vector<std::uint16_t> a = NoisyReadings("seed=7");
    std::set<std::uint16_t> distinct(a.begin(), a.end());
    EXPECT_GT(distinct.size(), 10u);
    // The noise is at most 0.01 V either way: 0.01 / (5/32767) = 65.5 codes, 66 with rounding.
    for (std::uint16_t code : a)
        EXPECT_LE(std::abs(int(code) - int(Range1Code(1))), 66) << code;
    EXPECT_EQ(NoisyReadings("seed=7"), a);
    EXPECT_NE(NoisyReadings("seed=8"), a);
}

} // namespace
} // namespace qm70::sim::test
