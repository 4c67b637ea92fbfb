/*
 * Checks how the board's range code turns into a scale, a sign rule and texts. ReadRange leaves
 * its result in the globals RangeCode, VoltsPerCode and SignedData, so its tests reset the last
 * two before a call and compare them afterwards. The other tests feed fixed inputs to the
 * conversions and need no scripted bus.
 */
#include <cstdio>

#include "bus_fixture.h"

namespace qm70::test {
namespace {

TEST(ToSigned, TwoComplementReading) {
    struct {
        std::int32_t raw, value;
    } cases[] = {{0, 0}, {32767, 32767}, {32768, -32768}, {65535, -1}, {1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ToSigned(c.raw), c.value) << c.raw;
}

// Single ended follows from a nonzero configuration and not from bit 0: 0x0100 gives it too.
TEST(RangeText, RangeThenConfiguration) {
    struct {
        std::uint16_t code, config;
        const char* text;
    } cases[] = {
        {1, 0, "-5 .. +5  (W4 up W5 up) Differential"},
        {2, 1, "-2.5 .. +2.5 (W4 down W5 up) Single ended"},
        {3, 1, "0 .. +5 (W4 down W5 down) Single ended"},
        {3, 0x0100, "0 .. +5 (W4 down W5 down) Single ended"},
        {7, 0, "undefined range (code 7) Differential"},
        {0xFFFF, 0xFFFF, "undefined range (code 65535) Single ended"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(RangeText(c.code, c.config).c_str(), c.text);
}

std::string Volts(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", v);
    return buf;
}

class ReadRangeTest : public BoardOnRecordingBus {};

TEST_F(ReadRangeTest, CodeGivesScaleAndSign) {
    struct {
        std::uint16_t code;
        double volts_per_code;
        bool signed_data;
    } cases[] = {
        {1, 5.0 / 32767, true},
        {2, 2.5 / 32767, true},
        {3, 5.0 / 65535, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a value left by the previous one can't pass for a new
        // one.
        VoltsPerCode = 0;
        SignedData = false;
        bus.Script(0x224, {c.code});
        ReadRange();
        EXPECT_EQ(RangeCode, c.code);
        EXPECT_DOUBLE_EQ(VoltsPerCode, c.volts_per_code);
        EXPECT_EQ(SignedData, c.signed_data);
    }
}

// An unknown code is still stored and selects signed data, but the scale keeps its old value, here
// 0.
TEST_F(ReadRangeTest, UndefinedCodeLeavesTheScaleAndReadsSigned) {
    VoltsPerCode = 0;
    SignedData = false;
    bus.Script(0x224, {9});
    ReadRange();
    EXPECT_EQ(RangeCode, 9);
    EXPECT_EQ(VoltsPerCode, 0.0);
    EXPECT_TRUE(SignedData);
}

TEST(Scaling, FullScaleCodes) {
    // 32768 reads as -32768, one step beyond -32767, hence slightly more than 5 volts below zero.
    EXPECT_EQ(Volts(ToSigned(32768) * (5.0 / 32767)), "-5.00015");
    EXPECT_EQ(Volts(32767 * (5.0 / 32767)), "5.00000");
    EXPECT_EQ(Volts(65535 * (5.0 / 65535)), "5.00000");
    EXPECT_EQ(Volts(1234 * (5.0 / 32767)), "0.18830");
    EXPECT_EQ(Volts(15 * (5.0 / 32767)), "0.00229");
}

TEST(InputModes, Texts) {
    // The trailing blank pads the text to the nine characters of "(Reverse)".
    EXPECT_STREQ(InputModeText(Normal), "(Normal) ");
    EXPECT_STREQ(InputModeText(Reverse), "(Reverse)");
    EXPECT_STREQ(InputModeText(Reference), "(Reference)");
    EXPECT_STREQ(InputModeText(Ground), "(Ground)");
}

} // namespace
} // namespace qm70::test
