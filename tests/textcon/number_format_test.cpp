/*
 * Pins the exact text of the integer and real formatters with tables of value, field width and
 * expected result. The width is a minimum: shorter text is padded on the left, longer text is kept
 * whole, and zero or a negative width pads nothing.
 */
#include "platform/textcon/number_format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace qm70::textcon {
namespace {

struct IntCase {
    std::int32_t value;
    int width;
    const char* text;
};

TEST(FormatInt, RightAlignedAndInFullWhenLonger) {
    const IntCase cases[] = {
        {7, 5, "    7"},
        {1234, 5, " 1234"},
        {65535, 5, "65535"},
        {-32768, 5, "-32768"},
        {-1, 5, "   -1"},
        {0, 0, "0"},
        {42, -3, "42"},
        {INT32_MIN, 1, "-2147483648"},
        {INT32_MAX, 12, "  2147483647"},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(FormatInt(c.value, c.width), c.text) << c.value << " in " << c.width;
}

TEST(FormatInt, FieldIsAtMost255Wide) {
    // A width of 1000 is cut to 255, here 254 blanks and the digit.
    EXPECT_EQ(FormatInt(1, 1000).size(), 255u);
}

struct RealCase {
    double value;
    int width;
    int decimals;
    const char* text;
};

// The sign depends on the rounded value: at five decimals -0.000004999 becomes 0.00000 without a
// sign, while -0.000005001 becomes -0.00001. Negative decimals count as none, so 1.0 with -2 gives
// "1".
TEST(FormatReal, FixedPointRoundedNeverMinusZero) {
    const double volts_per_code = 5.0 / 32767;
    const RealCase cases[] = {
        {1234 * volts_per_code, 0, 5, "0.18830"},
        {15 * volts_per_code, 0, 5, "0.00229"},
        {65535 * (5.0 / 65535), 0, 5, "5.00000"},
        {-1 * volts_per_code, 0, 5, "-0.00015"},
        {-32768 * volts_per_code, 0, 5, "-5.00015"},
        {0.0, 0, 5, "0.00000"},
        {-0.0, 0, 5, "0.00000"},
        {-1e-9, 0, 5, "0.00000"}, // rounds to zero: no sign
        {-0.000004999, 0, 5, "0.00000"},
        {-0.000005001, 0, 5, "-0.00001"},
        {-0.4, 0, 0, "0"},
        {-0.6, 0, 0, "-1"},
        {2.5, 8, 2, "    2.50"},
        {-2.5, 8, 2, "   -2.50"},
        {-0.001, 8, 2, "    0.00"},
        {123456.789, 4, 1, "123456.8"}, // longer than the field: in full
        {1.0, 0, -2, "1"},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text)
            << c.value << " width " << c.width << " decimals " << c.decimals;
}

TEST(FormatReal, HugeAndNotFiniteValuesAreWrittenWithoutOverflow) {
    // 1e308 has 309 digits before the point; the point and five decimals add 6.
    EXPECT_EQ(FormatReal(1e308, 0, 5).size(), 309u + 6u);
    // The width still applies, so "-inf" gets two blanks to fill 6, but the decimals do not.
    EXPECT_EQ(FormatReal(-std::numeric_limits<double>::infinity(), 6, 5), "  -inf");
    EXPECT_EQ(FormatReal(std::numeric_limits<double>::quiet_NaN(), 0, 5), "nan");
    // The sign of a NaN is dropped, unlike that of an infinity.
    EXPECT_EQ(FormatReal(-std::numeric_limits<double>::quiet_NaN(), 0, 5), "nan");
}

} // namespace
} // namespace qm70::textcon
