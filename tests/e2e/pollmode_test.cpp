/*
 * Runs the pollmode program against a simulated QM70 board and checks the screen it leaves, its
 * exit code and its port trace. Pollmode() makes a noise-free run on the stepped clock with
 * channel voltages taken from the settings string, and Line() spells the row such a run must
 * print. Row 1 is the heading and channel n stands on row 3 + n; a differential run adds its
 * reverse readings from row 12. A key press ends a good run with exit code 1, while a missing
 * board, a stuck busy bit or a refused setting gives 2.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "run_program.h"

namespace qm70::test {
namespace {

// The default key script lets one sweep finish before it presses x; "wait:2" gives two sweeps.
// Noise is switched off because the tests expect exact counts.
ProgramRun Pollmode(const std::string& sim, const std::string& keys = "wait:1 char:x") {
    return RunStepped(POLLMODE_PATH, "noise=0 " + sim, {}, keys);
}

// Rows are compared letter by letter, so the caller pads data to five places itself, as in "
// 6553"; a six-character value such as "-13107" pushes the rest of the row one place right. Both
// mode texts are nine characters long, hence the blank in "(Normal) ".
std::string Line(const char* mode, int channel, const char* data, const char* volts,
                 const char* pp) {
    return std::string(mode) + " Channel " + std::to_string(channel) + " Data " + data + "  " +
           volts + "  PP AC " + pp;
}

// The expected counts are volts * 32767 / 5 rounded to the nearest whole number, and the printed
// volts are worked back from the count: 1 V is 6553.4, so 6553, which prints as 6553 * 5 / 32767 =
// 0.99994.
TEST(Pollmode, SingleEndedScreenRowByRow) {
    ProgramRun run = Pollmode("range=1 inputs=single ch0=dc:1 ch1=dc:-2 ch2=dc:0 ch3=dc:4.9 "
                              "ch4=dc:-5.2 ch5=dc:0.25 ch6=dc:-0.001 ch7=dc:1 ch8=dc:1 ch9=dc:1 "
                              "ch10=dc:1 ch11=dc:1 ch12=dc:1 ch13=dc:1 ch14=dc:1 ch15=dc:-2");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.Row(1), "QM70 polled mode: -5 .. +5  (W4 up W5 up) Single ended signed data");
    EXPECT_EQ(run.Row(2), "");
    EXPECT_EQ(run.Row(3), Line("(Normal) ", 0, " 6553", "0.99994", "0.00000"));
    EXPECT_EQ(run.Row(4), Line("(Normal) ", 1, "-13107", "-2.00003", "0.00000"));
    EXPECT_EQ(run.Row(5), Line("(Normal) ", 2, "    0", "0.00000", "0.00000"));
    EXPECT_EQ(run.Row(6), Line("(Normal) ", 3, "32112", "4.90005", "0.00000"));
    // -5.2 V is beyond the range, so the count stops at -32768. That is one step past -32767,
    // which is why the row reads -5.00015 and not -5.00000.
    EXPECT_EQ(run.Row(7), Line("(Normal) ", 4, "-32768", "-5.00015", "0.00000"));
    EXPECT_EQ(run.Row(8), Line("(Normal) ", 5, " 1638", "0.24995", "0.00000"));
    // -0.001 V is -6.55 counts; -7 shows that counts are rounded, not cut off.
    EXPECT_EQ(run.Row(9), Line("(Normal) ", 6, "   -7", "-0.00107", "0.00000"));
    for (int ch = 7; ch <= 14; ++ch)
        EXPECT_EQ(run.Row(3 + ch), Line("(Normal) ", ch, " 6553", "0.99994", "0.00000"));
    EXPECT_EQ(run.Row(18), Line("(Normal) ", 15, "-13107", "-2.00003", "0.00000"));
    for (int row = 19; row <= 25; ++row)
        EXPECT_EQ(run.Row(row), "") << row;
    EXPECT_EQ(run.rows.size(), 25u);
}

TEST(Pollmode, DifferentialMeasuresNormalThenReverse) {
    ProgramRun run = Pollmode("range=2 inputs=differential ch0=dc:1 ch1=dc:-1.5 ch2=dc:0 "
                              "ch3=dc:1 ch4=dc:1 ch5=dc:1 ch6=dc:1 ch7=dc:-1.5");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.Row(1),
              "QM70 polled mode: -2.5 .. +2.5 (W4 down W5 up) Differential signed data");
    const char* normal[8][3] = {{"13107", "1.00002"}, {"-19660", "-1.49998"}, {"    0", "0.00000"},
                                {"13107", "1.00002"}, {"13107", "1.00002"},   {"13107", "1.00002"},
                                {"13107", "1.00002"}, {"-19660", "-1.49998"}};
    const char* reverse[8][3] = {{"-13107", "-1.00002"}, {"19660", "1.49998"},
                                 {"    0", "0.00000"},   {"-13107", "-1.00002"},
                                 {"-13107", "-1.00002"}, {"-13107", "-1.00002"},
                                 {"-13107", "-1.00002"}, {"19660", "1.49998"}};
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(run.Row(3 + ch), Line("(Normal) ", ch, normal[ch][0], normal[ch][1], "0.00000"));
        EXPECT_EQ(run.Row(12 + ch),
                  Line("(Reverse)", ch, reverse[ch][0], reverse[ch][1], "0.00000"));
    }
    EXPECT_EQ(run.Row(11), "");
    EXPECT_EQ(run.Row(20), "");
    EXPECT_EQ(run.Row(21), "");
}

// Unsigned data spreads 0 to 5 V over 0 to 65535, so 1 V is exactly 13107 and 3.3 V is 43253.1,
// rounded to 43253. The -1 V input must stay at 0 and not wrap round to a large count.
TEST(Pollmode, UnsignedRangeAtFullScale) {
    ProgramRun run = Pollmode("range=3 inputs=single ch0=dc:5 ch1=dc:1 ch2=dc:-1 ch3=dc:3.3");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.Row(1), "QM70 polled mode: 0 .. +5 (W4 down W5 down) Single ended unsigned data");
    EXPECT_EQ(run.Row(3), Line("(Normal) ", 0, "65535", "5.00000", "0.00000"));
    EXPECT_EQ(run.Row(4), Line("(Normal) ", 1, "13107", "1.00000", "0.00000"));
    EXPECT_EQ(run.Row(5), Line("(Normal) ", 2, "    0", "0.00000", "0.00000"));
    EXPECT_EQ(run.Row(6), Line("(Normal) ", 3, "43253", "3.29999", "0.00000"));
}

// The counts still follow the 5 V scale, -1 V giving -6553, while volts and PP AC are zero on
// every channel, the one with a sine input included.
TEST(Pollmode, UndefinedRangeCodePrintsEveryVoltageAsPlainZero) {
    ProgramRun run = Pollmode("range=7 inputs=single ch0=dc:-1 ch1=dc:1 ch2=sine:4:1000");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    // Only the start and the tail of the heading are checked, which leaves the range text between
    // them open.
    EXPECT_EQ(run.Row(1).rfind("QM70 polled mode: ", 0), 0u);
    EXPECT_NE(run.Row(1).find(" Single ended signed data"), std::string::npos) << run.Row(1);
    EXPECT_EQ(run.Row(3), Line("(Normal) ", 0, "-6553", "0.00000", "0.00000"));
    EXPECT_EQ(run.Row(4), Line("(Normal) ", 1, " 6553", "0.00000", "0.00000"));
    for (int row = 3; row <= 18; ++row) {
        // A negative count times a zero scale is -0.0 in floating point and would print with its
        // minus sign; channel 0 has a negative input to bring that case about.
        EXPECT_EQ(run.Row(row).find("-0.0"), std::string::npos) << run.Row(row);
        EXPECT_NE(run.Row(row).find("  0.00000  PP AC 0.00000"), std::string::npos) << run.Row(row);
    }
}

TEST(Pollmode, TwoSweepsOverwriteTheSameRows) {
    ProgramRun run = Pollmode("range=1 inputs=single ch0=dc:1", "wait:2 char:x");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.Row(3), Line("(Normal) ", 0, " 6553", "0.99994", "0.00000"));
    // A second sweep printed below the first would begin on this row.
    EXPECT_EQ(run.Row(19), "");
    // Two sweeps: 2 x 16 channels x 1000 conversions started through the FIFO port.
    auto events = Events(run.trace);
    auto starts = std::count(events.begin(), events.end(), "out16 0x0220 0x0000");
    EXPECT_EQ(starts, 32000);
}

// Both runs share one ProgramOptions, so they differ in the arguments alone. The traces are
// compared with their time stamps, which needs the stepped clock.
TEST(Pollmode, ArgumentsMakeNoDifference) {
    ProgramOptions o;
    o.env["QM70_SIM"] = "clock=stepped noise=0 range=1 inputs=single ch0=dc:1";
    o.env["QM70_KEYS"] = "wait:1 char:x";
    ProgramRun plain = RunProgram(POLLMODE_PATH, o);
    o.args = {"5000", "junk", "$zz"};
    ProgramRun with_args = RunProgram(POLLMODE_PATH, o);
    EXPECT_EQ(with_args.exit_code, 1);
    EXPECT_EQ(with_args.out, plain.out);
    EXPECT_EQ(with_args.trace, plain.trace);
}

// The board's absence is found by one read of the identification port;
// nothing is written to any port before the program ends.
TEST(Pollmode, NoBoardOrAWrongIdEndsBeforeAnyPortIsWritten) {
    // A good board answers 0xcafe, and 0xCAFF and 0xCAFC each differ from that in a single bit, so
    // a check of only part of the word would be noticed.
    for (const char* sim : {"board=absent", "id=0xCAFF", "id=0xCAFC", "id=0x0000"}) {
        ProgramRun run = Pollmode(sim);
        EXPECT_EQ(run.exit_code, 2) << sim;
        EXPECT_EQ(run.Row(1), "Could not find QM70... aborting program") << sim;
        for (const auto& e : Events(run.trace)) {
            EXPECT_EQ(e.rfind("out", 0), std::string::npos) << sim << ": " << e;
        }
        auto events = Events(run.trace);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "exit 2");
    }
}

TEST(Pollmode, StuckBusyBitEndsWithOneLineInsteadOfHanging) {
    ProgramRun run = Pollmode("busy=stuck range=1");
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    // Blank rows of the screen are dropped before counting, so the message must be the only text:
    // no heading and no channel row may come before it.
    std::vector<std::string> text;
    for (const auto& r : run.rows)
        if (!r.empty()) text.push_back(r);
    ASSERT_EQ(text.size(), 1u) << run.out;
    EXPECT_EQ(text[0], "QM70 not answering: busy bit stuck for over a second... aborting program");
}

TEST(Pollmode, StartUpOrderOnTheBus) {
    ProgramRun run = Pollmode("range=1 inputs=single");
    ASSERT_EQ(run.exit_code, 1);
    auto events = Events(run.trace);
    // The first accesses: identification, reset, then the one-entry scan list.
    std::vector<std::string> head(events.begin(), events.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"in16 0x0226 0xcafe", "out16 0x022e 0xffff",
                                              "out16 0x022e 0x0000", "out16 0x0224 0x0000"}));
    for (const auto& e : events) {
        // An 8-bit event on a port at 0x02xx would contain this text, while the expected 16-bit
        // events have a 6 before the blank.
        EXPECT_EQ(e.find("8 0x02"), std::string::npos) << "byte access to the board: " << e;
        EXPECT_EQ(e.find("fault"), std::string::npos) << e;
    }
}

TEST(Pollmode, BadMachineSettingIsRefused) {
    // Each setting is passed alone, without the prefix Pollmode() adds, so the bad entry is all
    // there is to refuse. Exit code 2 also stands for a missing board; QM70_SIM on stderr tells
    // the two apart, and the empty stdout shows that nothing was displayed first.
    for (const char* sim : {"range=x", "bogus=1", "ch0=sine", "speed=-1", "inputs=triple"}) {
        ProgramOptions o;
        o.env["QM70_SIM"] = sim;
        o.env["QM70_KEYS"] = "char:x";
        ProgramRun run = RunProgram(POLLMODE_PATH, o);
        EXPECT_EQ(run.exit_code, 2) << sim;
        EXPECT_NE(run.err.find("QM70_SIM"), std::string::npos) << sim << ": " << run.err;
        EXPECT_EQ(run.out, "") << sim;
    }
}

} // namespace
} // namespace qm70::test
