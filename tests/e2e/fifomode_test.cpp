/*
 * Runs the programs as separate processes against a simulated board and judges them by what they
 * leave behind: exit code, screen rows or raw output, stderr, and a trace of port accesses. A run
 * is set up through QM70_SIM for the board and its inputs and QM70_KEYS for the keyboard. Exit
 * code 1 is the ordinary end after the x key, 2 an error. The trace checks depend on order: they
 * find a landmark event, such as the board reset or the bell, then compare the writes around it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "run_program.h"

namespace qm70::test {
namespace {

// Puts noise=0 ahead of the caller's settings, so a DC input gives the same reading on every
// sample and rows can be compared as exact text.
ProgramRun RunWith(const char* path, const std::string& sim, std::vector<std::string> args = {},
                   const std::string& keys = "wait:1 char:x") {
    return RunStepped(path, "noise=0 " + sim, std::move(args), keys);
}

// Builds the expected text of a channel row. The caller pads the data itself, as in " 6553" or "
// 0", because the column width is part of what is compared. The AC figure is fixed at zero, which
// holds only for constant inputs without noise.
std::string Line(int channel, const char* data, const char* volts) {
    return std::string("(Normal)  Channel ") + std::to_string(channel) + " Data " + data + "  " +
           volts + "  PP AC 0.00000";
}

TEST(Fifomode, SixteenChannelsOfDcInputs) {
    std::string sim = "range=1 inputs=single";
    // Even channels get 1 V and odd ones -2 V, so a row showing its neighbour's reading fails.
    for (int ch = 0; ch < 16; ++ch)
        sim += " ch" + std::to_string(ch) + "=dc:" + (ch % 2 ? "-2" : "1");
    ProgramRun run = RunWith(FIFOMODE_PATH, sim);
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.Row(1), "QM70 Int mode: -5 .. +5  (W4 up W5 up) Single ended signed Rate = 5000");
    EXPECT_EQ(run.Row(2), "");
    // The volts follow from the printed code, not from the input: 6553 * 5 / 32767 is 0.99994 and
    // -13107 * 5 / 32767 is -2.00003. Channel 0 is on row 3, so channel 15 is on row 18 and row 19
    // has to be empty.
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(run.Row(3 + ch),
                  ch % 2 ? Line(ch, "-13107", "-2.00003") : Line(ch, " 6553", "0.99994"));
    EXPECT_EQ(run.Row(19), "");
}

// Through the stream console, byte for byte: the header line, and a channel
// line with the four blanks that erase what a longer line left on a screen.
TEST(Fifomode, AStreamHasTheLinesExactly) {
    ProgramOptions o;
    o.console_screen = false;
    o.env["QM70_CONSOLE"] = "stream";
    o.env["QM70_SIM"] = "clock=stepped noise=0 range=1 inputs=single ch1=dc:-2";
    o.env["QM70_KEYS"] = "wait:1 char:x";
    ProgramRun run = RunProgram(FIFOMODE_PATH, o);
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    // This vector counts from 0 while Row counts from 1: lines[3] is the fourth line, channel 1,
    // the same one that Row(4) gives on the screen.
    std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "QM70 Int mode: -5 .. +5  (W4 up W5 up) Single ended signed Rate = 5000\n");
    EXPECT_EQ(lines[3], Line(1, "-13107", "-2.00003") + "    ");
}

TEST(Fifomode, EightDifferentialChannelsUnsignedRange) {
    ProgramRun run = RunWith(FIFOMODE_PATH,
                             "range=3 inputs=differential ch0=dc:5 ch1=dc:1 ch2=dc:-1 ch3=dc:3.3 "
                             "ch4=dc:5 ch5=dc:5 ch6=dc:5 ch7=dc:1",
                             {"20000"});
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.Row(1),
              "QM70 Int mode: 0 .. +5 (W4 down W5 down) Differential unsigned Rate = 20000");
    // Unsigned codes span 0 to 65535 over 5 V: 1 V is 65535 / 5 = 13107, and 3.3 V is 43253.1, cut
    // to 43253, which reads back as 3.29999. The -1 V on channel 2 lies below the range and has to
    // stop at 0 instead of wrapping round.
    EXPECT_EQ(run.Row(3), Line(0, "65535", "5.00000"));
    EXPECT_EQ(run.Row(4), Line(1, "13107", "1.00000"));
    EXPECT_EQ(run.Row(5), Line(2, "    0", "0.00000"));
    EXPECT_EQ(run.Row(6), Line(3, "43253", "3.29999"));
    EXPECT_EQ(run.Row(10), Line(7, "13107", "1.00000"));
    // Differential wiring halves the channels to eight, on rows 3 to 10, so nothing may follow.
    EXPECT_EQ(run.Row(11), "");
    EXPECT_EQ(run.Row(12), "");
}

// Start-up on the bus: four discarded polled samples, reset, two seconds of
// settling, stop, flush, pacer off, thresholds, scan list, divider, pacer on.
TEST(Fifomode, StartUpOrderAndBackToBackBlockReads) {
    ProgramRun run =
        RunWith(FIFOMODE_PATH, "range=1 inputs=differential", {"5000"}, "wait:2 char:x");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    auto events = Events(run.trace);
    auto lines = run.TraceLines();
    // Events and trace lines share their indexes. A trace line begins with its time in
    // microseconds, and stod stops reading at the first character that is not part of the number.
    auto time_of = [&](std::size_t i) { return std::stod(lines.at(i)); };

    // Counted over the whole run, so a conversion started by software after the reset would fail
    // this too.
    std::size_t conversions = std::count(events.begin(), events.end(), "out16 0x0220 0x0000");
    EXPECT_EQ(conversions, 4u);
    std::size_t reset = Find(events, "out16 0x022e 0xffff");
    ASSERT_LT(reset, events.size());
    EXPECT_EQ(events[reset + 1], "out16 0x022e 0x0000");
    EXPECT_LT(Find(events, "out16 0x0220 0x0000"), reset);
    // The settling time is the gap between the write that ends the reset and whatever port access
    // comes next.
    EXPECT_GE(time_of(reset + 2) - time_of(reset + 1), 2000000.0);

    // Each search starts at the reset, so an equal write made earlier cannot be taken for the one
    // meant here.
    std::size_t stop = Find(events, "out16 0x0222 0x8412", reset);
    std::size_t thresholds = Find(events, "out16 0x0222 0x8027", reset);
    std::size_t second = Find(events, "out16 0x0222 0x8028", reset);
    std::size_t last_entry = Find(events, "out16 0x0224 0x8007", reset);
    std::size_t low = Find(events, "out16 0x0222 0x842a", reset);
    std::size_t high = Find(events, "out16 0x0222 0x842b", reset);
    std::size_t start = Find(events, "out16 0x0224 0x0021", reset);
    EXPECT_LT(stop, thresholds);
    // A value goes to 0x0224 first and the write to 0x0222 follows it, so the value is checked one
    // event before the landmark. 0x3e80 is 16000, the words in a block, and 0x3e7f is one less.
    EXPECT_EQ(events[thresholds - 1], "out16 0x0224 0x3e80");
    EXPECT_EQ(events[second - 1], "out16 0x0224 0x3e7f");
    EXPECT_LT(thresholds, second);
    EXPECT_LT(second, last_entry);
    EXPECT_LT(last_entry, low);
    // 0x2710 is 10000, the low half of the divider for a rate of 5000.
    EXPECT_EQ(events[low - 1], "out16 0x0224 0x2710");
    EXPECT_LT(low, high);
    EXPECT_LT(high, start);
    EXPECT_EQ(events[start + 1], "out16 0x0222 0x8424");

    // After the flag is seen, 16000 FIFO reads follow with nothing in between.
    std::size_t blocks = 0;
    // A status read counts as showing the flag when its top digit is 2 or 6, both of which have
    // bit 0x2000 set.
    for (std::size_t i = start; i + 1 < events.size(); ++i) {
        if (events[i].rfind("in16 0x0222 0x2", 0) != 0 &&
            events[i].rfind("in16 0x0222 0x6", 0) != 0)
            continue;
        std::size_t words = 0, j = i + 1;
        for (; j < events.size() && events[j].rfind("in16 0x0220 ", 0) == 0; ++j) {
            // A trailing " xN" on a trace line stands for N equal reads in a row; a line without
            // it is one read. The blank in the pattern keeps it from matching the 0x of a port or
            // value.
            auto x = events[j].rfind(" x");
            words += x == std::string::npos ? 1 : std::stoul(events[j].substr(x + 2));
        }
        // A status read with no data read right behind it is not the start of a block.
        if (words == 0) continue;
        EXPECT_EQ(words, 16000u) << "block after event " << i;
        ++blocks;
        // Moves past the words just counted, so that no block is counted twice.
        i = j;
    }
    EXPECT_EQ(blocks, 2u);
}

TEST(Fifomode, ThresholdThatNeverComesStopsTheBoard) {
    ProgramRun run = RunWith(FIFOMODE_PATH, "threshold=never inputs=single", {"5000"});
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_EQ(run.Row(2),
              "No block from the QM70 within 26600 ms: its FIFO threshold flag never came on");
    auto events = Events(run.trace);
    std::size_t bell = Find(events, "bell");
    ASSERT_LT(bell, events.size());
    // Pacer bits off, the whole control register cleared, the board stopped.
    auto writes = Writes(events, 0, bell);
    // Guards the iterator arithmetic below, which would run off the front of a shorter list.
    ASSERT_GE(writes.size(), 6u);
    std::vector<std::string> last(writes.end() - 6, writes.end());
    EXPECT_EQ(last, (std::vector<std::string>{"out16 0x0224 0x0000", "out16 0x0222 0x8424",
                                              "out16 0x0224 0x0000", "out16 0x0222 0x8424",
                                              "out16 0x0224 0x0000", "out16 0x0222 0x8412"}));
    // The bell comes after the last stopping write and the exit after everything, so the board is
    // already quiet when the user hears of the error.
    EXPECT_EQ(events.back(), "exit 2");
}

// No flag and no interrupt can come from a FIFO that cannot hold a block;
// the message says so instead of blaming the sign that never came.
TEST(BlockWait, AFifoTooSmallForABlockIsNamed) {
    // A block is 16000 words for differential inputs and 32000 for single-ended ones. The size
    // 31999 tests the limit itself, one word short.
    struct Case {
        const char* path;
        std::string sim;
        const char* message;
    } cases[] = {
        {INTMODE_PATH, "fifo=16 inputs=differential",
         "The QM70's FIFO holds only 16 words, less than one block of 16000"},
        {FIFOMODE_PATH, "fifo=31999 inputs=single",
         "The QM70's FIFO holds only 31999 words, less than one block of 32000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sim);
        ProgramRun run = RunStepped(c.path, "noise=0 " + c.sim, {"5000"}, "wait:1 char:x");
        EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
        EXPECT_EQ(run.Row(2), c.message);
    }
}

// A write that fails ends the program as an error does: one line on stderr,
// exit code 2, and in fifomode and intmode the board stopped by FatalError.
TEST(OutputErrors, AFailedWriteEndsTheProgram) {
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> args;
        bool stdout_full, trace_full;
        std::string error;
        bool stops_board;
    } cases[] = {
        {"fifomode",
         FIFOMODE_PATH,
         {"20000"},
         true,
         false,
         "fifomode: standard output: No space left on device",
         true},
        {"intmode",
         INTMODE_PATH,
         {"20000"},
         true,
         false,
         "intmode: standard output: No space left on device",
         true},
        {"pollmode",
         POLLMODE_PATH,
         {},
         true,
         false,
         "pollmode: standard output: No space left on device",
         false},
        {"fifomode, its fatal message",
         FIFOMODE_PATH,
         {"abc"},
         true,
         false,
         "fifomode: standard output: No space left on device",
         false},
        {"fifomode, the trace",
         FIFOMODE_PATH,
         {"20000"},
         false,
         true,
         "fifomode: QM70_TRACE: /dev/full: No space left on device",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramOptions o;
        o.console_screen = false;
        o.env["QM70_CONSOLE"] = "stream";
        o.env["QM70_SIM"] = "clock=stepped";
        o.env["QM70_KEYS"] = "wait:3 char:x";
        if (c.trace_full) {
            // The trace goes to /dev/full instead, a device that can be opened but fails each
            // write with "No space left on device".
            o.with_trace = false;
            o.env["QM70_TRACE"] = "/dev/full";
        }
        std::string path = c.path;
        if (c.stdout_full) {
            // The shell takes the first argument after the script as $0, here the program, and the
            // rest as "$@", so c.args must be appended after it. Only stdout is redirected, which
            // leaves stderr readable, and exec replaces the shell, so the exit code is the
            // program's own.
            o.args = {"-c", "exec \"$0\" \"$@\" >/dev/full", c.path};
            path = "/bin/sh";
        }
        o.args.insert(o.args.end(), c.args.begin(), c.args.end());
        ProgramRun run = RunProgram(path, o);
        EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
        EXPECT_EQ(run.err, c.error + "\n");
        if (c.trace_full) {
            // Cuts the leading "fifomode: " off the expected error, since the search on stdout is
            // for the message alone. Stdout still works in this case, so the text must appear
            // there as well as on stderr.
            EXPECT_NE(run.out.find(c.error.substr(c.error.find(' ') + 1)), std::string::npos)
                << "FatalError says it on the screen: " << run.out;
            continue;
        }
        // A refused command line touches no port: no trace is written.
        if (c.args == std::vector<std::string>{"abc"}) {
            EXPECT_EQ(run.trace, "");
            continue;
        }
        auto events = Events(run.trace);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "exit 2");
        std::size_t bell = Find(events, "bell");
        if (c.stops_board) {
            ASSERT_LT(bell, events.size());
            auto writes = Writes(events, 0, bell);
            ASSERT_GE(writes.size(), 2u);
            EXPECT_EQ(writes.back(), "out16 0x0222 0x8412") << "StopBoard last before the bell";
        }
    }
}

// Blocks that arrive faster than they are taken: the machine runs 200 times
// faster than real time, so every pass after the first comes too late.
TEST(Fifomode, OverrunEndsThroughFatalErrorWithTheBoardStoppedFirst) {
    ProgramOptions o;
    o.args = {"570000"};
    // No stepped clock here: the simulated machine has to run ahead of the program for blocks to
    // be lost.
    o.env["QM70_SIM"] = "speed=200 inputs=differential";
    // The long wait keeps the x key from ending the run before the overrun does.
    o.env["QM70_KEYS"] = "wait:100000 char:x";
    ProgramRun run = RunProgram(FIFOMODE_PATH, o);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    bool found = false;
    // Any row will do, because the test does not fix where on the screen the message lands.
    for (const auto& r : run.rows)
        found |= r == "FIFO full before I got there...";
    EXPECT_TRUE(found) << run.out;
    auto events = Events(run.trace);
    std::size_t bell = Find(events, "bell");
    ASSERT_LT(bell, events.size());
    auto writes = Writes(events, 0, bell);
    ASSERT_GE(writes.size(), 4u);
    std::vector<std::string> last(writes.end() - 4, writes.end());
    // One pair of writes fewer than after a threshold that never comes, but the same last one,
    // 0x8412, which stops the board.
    EXPECT_EQ(last, (std::vector<std::string>{"out16 0x0224 0x0000", "out16 0x0222 0x8424",
                                              "out16 0x0224 0x0000", "out16 0x0222 0x8412"}));
}

} // namespace
} // namespace qm70::test
