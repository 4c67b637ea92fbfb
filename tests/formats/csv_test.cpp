// The capture's CSV lines, and the reader that replays them.
#include <gtest/gtest.h>

#include <string>

#include "platform/formats/capture_csv.h"

namespace qm70::formats {
namespace {

// Checks the text FormatCsvRow makes of a row, then what ReadCaptureCsv keeps of such text and
// what it refuses. Line gives one row as a string, its newline included and its length taken from
// the formatter's return value. The reader tests put rows behind kCsvHeader, and the refusals
// compare the whole message.
std::string Line(const CsvRow& row) {
    char text[kCsvRowMax];
    return std::string(text, FormatCsvRow(row, text));
}

TEST(CaptureCsv, LinesCarryTimeChannelInputCodeAndVolts) {
    // Times are in nanoseconds: 2'003'000 becomes 0.002003000 s.
    EXPECT_EQ(Line({2'003'000, 0, "Normal", 9830, true, 1.49998f}),
              "0.002003000,0,Normal,9830,1.49998\n");
    // This time does not fit in 32 bits, and the small voltage is written without an exponent.
    EXPECT_EQ(Line({12'345'678'901, 15, "Reverse", 65535, true, -0.00015259255f}),
              "12.345678901,15,Reverse,65535,-0.00015259255\n");
    // Channel -1 and missing volts leave their fields empty, but the commas stay, so the row still
    // has five fields.
    EXPECT_EQ(Line({5, -1, "empty", 0, false, 0.0f}), "0.000000005,,empty,0,\n");
}

// What a capture wrote, read back: the times and volts of one channel's
// Normal readings, other channels, Reverse rows, marks and rows without volts
// left out.
TEST(CaptureCsv, ReaderTakesOneChannelsNormalReadings) {
    std::string text(kCsvHeader);
    text += Line({0, 0, "Normal", 1, false, 0.0f});
    text += Line({1000, 0, "Normal", 2, true, 0.5f});
    text += Line({2000, 1, "Normal", 3, true, 1.5f});
    text += "# overrun at 0.000002 s: ...\n";
    text += Line({3000, 0, "Reverse", 4, true, -0.5f});
    text += Line({4000, 0, "Normal", 5, true, 0.75f});
    text += Line({4000, -1, "stale", 6, true, 9.0f});
    CsvSeries s;
    std::string why;
    ASSERT_TRUE(ReadCaptureCsv(text, 0, &s, &why)) << why;
    ASSERT_EQ(s.seconds.size(), 2u);
    // The rows kept are those at 1000 and 4000 ns, 3 µs apart; comparing the difference leaves
    // open where the reader puts time zero.
    EXPECT_DOUBLE_EQ(s.seconds[1] - s.seconds[0], 3e-6);
    EXPECT_EQ(s.volts[0], 0.5f);
    EXPECT_EQ(s.volts[1], 0.75f);
}

struct BadCsv {
    const char* name;
    std::string text;
    int channel;
    const char* why;
};

class CsvRefusal : public ::testing::TestWithParam<BadCsv> {};

TEST_P(CsvRefusal, NamesTheLine) {
    CsvSeries s;
    std::string why;
    EXPECT_FALSE(ReadCaptureCsv(GetParam().text, GetParam().channel, &s, &why));
    EXPECT_EQ(why, GetParam().why);
}

const std::string kHead(kCsvHeader);

// Code 65536 is one past the largest 16-bit value. The last case has a well-formed row of channel
// 0 but asks for channel 3, so its message names no line.
INSTANTIATE_TEST_SUITE_P(
    CaptureCsv, CsvRefusal,
    ::testing::Values(
        BadCsv{"NotACapture", "t,v\n0,1\n", 0,
               "not a capture CSV (its first line is not time_s,channel,input,code,volts)"},
        BadCsv{"FourFields", kHead + "0.1,0,Normal,5\n", 0, "line 2: not 5 fields"},
        BadCsv{"SixFields", kHead + "0.1,0,Normal,5,1,2\n", 0, "line 2: not 5 fields"},
        BadCsv{"BadTime", kHead + "0.1,0,Normal,5,1\nx,0,Normal,5,1\n", 0, "line 3: bad time"},
        BadCsv{"TimeBack", kHead + "0.2,0,Normal,5,1\n0.1,0,Normal,5,1\n", 0,
               "line 3: time goes back"},
        BadCsv{"BadChannel", kHead + "0.1,x,Normal,5,1\n", 0, "line 2: bad channel"},
        BadCsv{"BadCode", kHead + "0.1,0,Normal,65536,1\n", 0, "line 2: bad code"},
        BadCsv{"BadVolts", kHead + "0.1,0,Normal,5,1V\n", 0, "line 2: bad volts"},
        BadCsv{"NoSuchChannel", kHead + "0.1,0,Normal,5,1\n", 3,
               "no Normal readings of channel 3 with volts in it"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::formats
