// The converter's fast evaluation against the direct one: the table sine and
// the product with the reciprocal must never turn a reading into another code.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "platform/sim/converter.h"
#include "platform/sim/settings.h"
#include "platform/sim/sine_table.h"

namespace qm70::sim::test {
namespace {

TEST(SineTable, WithinItsBoundOfTheLibrarySine) {
    const SineTable& table = SineTable::Get();
    double worst = 0;
    for (int i = 0; i <= 1 << 20; ++i) {
        double phase = i / double(1 << 20);
        double direct = std::sin(2.0 * std::numbers::pi * phase);
        worst = std::max(worst, std::fabs(table.Sin2Pi(phase) - direct));
    }
    EXPECT_LT(worst, kTableSineError / 100) << "the bound has a wide margin";
}

InputSetup InputsOf(const char* words) {
    Settings settings;
    std::string error;
    EXPECT_TRUE(ParseSettings(words, &settings, &error)) << error;
    return settings.board.inputs;
}

struct SameCodes {
    const char* settings;
    std::uint16_t entry; // channel and input mode
};

void PrintTo(const SameCodes& c, std::ostream* os) {
    *os << '"' << c.settings << "\" entry 0x" << std::hex << c.entry;
}

class FastConversion : public ::testing::TestWithParam<SameCodes> {};

// Every reading at times a pacer would take them, from the start and hours
// into a run (where the phase carries rounding of its own), gets the code the
// direct evaluation gives.
TEST_P(FastConversion, SameCodeAsTheDirectEvaluation) {
    Converter converter(InputsOf(GetParam().settings));
    std::mt19937_64 rng(3);
    const std::uint16_t entry = GetParam().entry;
    for (SimNs start : {SimNs(0), SimNs(3'600'000'000'000), SimNs(86'400'000'000'000)}) {
        SimNs t = start + SimNs(rng() % 1000);
        for (int i = 0; i < 200000; ++i, t += 1760 + SimNs(rng() % 3)) {
            std::uint16_t direct = converter.Quantize(converter.InputVolts(entry, t));
            ASSERT_EQ(converter.Convert(entry, t), direct) << "t=" << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waveforms, FastConversion,
    ::testing::Values(SameCodes{"", 0x0000}, // the default sine, noise on
                      SameCodes{"", 0x0801}, // the default square, Reverse
                      SameCodes{"", 0x0002}, // a default level
                      SameCodes{"", 0x000D}, // the fastest default sine
                      SameCodes{"noise=0 ch0=sine:5:1000", 0x0000},
                      SameCodes{"noise=0 ch0=sine:1000:99999.7:-3", 0x0800},
                      SameCodes{"range=3 noise=0.3 ch4=sine:2.5:50:2.5", 0x0004},
                      SameCodes{"range=2 noise=0 ch7=sine:0.0001:10", 0x0007},
                      SameCodes{"range=2 noise=0 ch7=dc:0.0000381475", 0x0007},
                      SameCodes{"range=3 inputs=differential ch9=square:1:3:2", 0x0809},
                      SameCodes{"ch3=dc:1", 0x1003}, // Reference
                      SameCodes{"ch3=dc:1", 0x1803}  // Ground
                      ));

// Readings that sit on a half code: there the direct evaluation decides.
TEST(FastConversion, HalfCodesRoundAsTheDirectEvaluation) {
    const double volts_per_code = 5.0 / 32767;
    for (int code = -5; code <= 5; ++code) {
        std::string words =
            "noise=0 ch0=dc:" + std::to_string((code + 0.5) * volts_per_code).substr(0, 20);
        Converter converter(InputsOf(words.c_str()));
        EXPECT_EQ(converter.Convert(0, 1000), converter.Quantize(converter.InputVolts(0, 1000)))
            << words;
    }
}

} // namespace
} // namespace qm70::sim::test
