#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <map>

#include "run_program.h"

namespace qm70::test {
namespace {

ProgramRun Intmode(const std::string& sim, std::vector<std::string> args,
                   const std::string& keys = "wait:1 char:x") {
    return RunStepped(INTMODE_PATH, "noise=0 " + sim, std::move(args), keys);
}

// The last value written to a mask port, or `start` when none was.
int LastMask(const std::vector<std::string>& events, const char* port, int start) {
    int value = start;
    std::string prefix = std::string("out8 ") + port + " 0x";
    for (const auto& e : events)
        if (e.rfind(prefix, 0) == 0) value = std::stoi(e.substr(prefix.size()), nullptr, 16);
    return value;
}

TEST(Intmode, HeaderAndExactStatisticsFromInterruptDrivenBlocks) {
    ProgramRun run = Intmode("range=3 inputs=differential ch0=dc:5 ch1=dc:1 ch2=dc:-1 ch3=dc:3.3 "
                             "ch4=dc:1 ch5=dc:1 ch6=dc:1 ch7=dc:5",
                             {}, "wait:2 char:x");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.Row(1), "QM70 Int 5 mode: 0 .. +5 (W4 down W5 down) Differential unsigned "
                          "Rate = 5000");
    EXPECT_EQ(run.Row(3), "(Normal)  Channel 0 Data 65535  5.00000  PP AC 0.00000");
    EXPECT_EQ(run.Row(4), "(Normal)  Channel 1 Data 13107  1.00000  PP AC 0.00000");
    EXPECT_EQ(run.Row(5), "(Normal)  Channel 2 Data     0  0.00000  PP AC 0.00000");
    EXPECT_EQ(run.Row(6), "(Normal)  Channel 3 Data 43253  3.29999  PP AC 0.00000");
    EXPECT_EQ(run.Row(10), "(Normal)  Channel 7 Data 65535  5.00000  PP AC 0.00000");
    auto events = Events(run.trace);
    EXPECT_EQ(std::count(events.begin(), events.end(), "irq 5"), 2);
}

struct LineCase {
    int line;
    const char* vector;
    const char* mask_port;
    int bit;
    std::vector<std::string> eoi;
};

// Start-up and end of the run on the controllers: the vector read and
// replaced while the line is masked, the end of interrupt on the right ports,
// and the vector put back at the end.
TEST(Intmode, ControllersAndVectorPerLine) {
    const LineCase cases[] = {
        {5, "0x0d", "0x21", 5, {"out8 0x20 0x20"}},
        {7, "0x0f", "0x21", 7, {"out8 0x20 0x20"}},
        {10, "0x72", "0xa1", 2, {"out8 0xa0 0x20", "out8 0x20 0x20"}},
        {15, "0x77", "0xa1", 7, {"out8 0xa0 0x20", "out8 0x20 0x20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        // Every line starts unmasked, so each mask write shows exactly one bit.
        ProgramRun run =
            Intmode("mask1=0x00 mask2=0x00 inputs=differential", {"5000", std::to_string(c.line)});
        ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
        auto events = Events(run.trace);
        std::size_t get = Find(events, std::string("getvect ") + c.vector);
        std::size_t set = Find(events, std::string("setvect ") + c.vector);
        std::size_t irq = Find(events, "irq " + std::to_string(c.line));
        std::size_t restore = Find(events, std::string("setvect ") + c.vector, set + 1);
        ASSERT_LT(get, events.size());
        ASSERT_LT(set, events.size());
        ASSERT_LT(irq, events.size());
        ASSERT_LT(restore, events.size());
        EXPECT_LT(get, set);
        EXPECT_LT(set, irq);
        EXPECT_LT(irq, restore);
        for (std::size_t i = 0; i < c.eoi.size(); ++i)
            EXPECT_EQ(events[irq + 1 + i], c.eoi[i]);
        // The mask write just before the vector read sets the line's bit.
        std::string mask_prefix = std::string("out8 ") + c.mask_port + " 0x";
        int before_get = -1;
        for (std::size_t i = 0; i < get; ++i)
            if (events[i].rfind(mask_prefix, 0) == 0)
                before_get = std::stoi(events[i].substr(mask_prefix.size()), nullptr, 16);
        EXPECT_EQ(before_get, 1 << c.bit);
        // At the end: the line masked again, every other line as found.
        EXPECT_EQ(LastMask(events, c.mask_port, -1), 1 << c.bit);
        if (c.line > 7) {
            EXPECT_EQ(LastMask(events, "0x21", -1), 0x00) << "bit 2 stays clear";
        } else {
            EXPECT_EQ(LastMask(events, "0xa1", 0x00), 0x00);
        }
        EXPECT_EQ(events.back(), "exit 1");
    }
}

TEST(Intmode, UnmaskOfASlaveLineOpensMasterInputTwoFirst) {
    ProgramRun run = Intmode("mask1=0xbc mask2=0x8d inputs=differential", {"5000", "10"});
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    auto events = Events(run.trace);
    std::size_t set = Find(events, "setvect 0x72");
    ASSERT_LT(set, events.size());
    std::vector<std::string> unmask(events.begin() + std::ptrdiff_t(set) + 1,
                                    events.begin() + std::ptrdiff_t(set) + 7);
    EXPECT_EQ(unmask, (std::vector<std::string>{"cli", "in8 0x21 0xbc", "out8 0x21 0xb8",
                                                "in8 0xa1 0x8d", "out8 0xa1 0x89", "sti"}));
    EXPECT_EQ(LastMask(events, "0xa1", -1), 0x8d);
    EXPECT_EQ(LastMask(events, "0x21", -1), 0xb8);
}

// Every way out once the handler is in: the line masked and the vector put
// back before the program ends.
TEST(Intmode, EveryEndRestoresTheLineAndVector) {
    struct End {
        const char* name;
        std::string sim;
        std::vector<std::string> args;
        std::string keys;
        int exit_code;
    } ends[] = {
        {"key", "clock=stepped", {"5000", "5"}, "wait:1 char:x", 1},
        {"break", "clock=stepped", {"5000", "5"}, "wait:1 break", 255},
        {"no interrupt", "clock=stepped irq=never", {"5000", "5"}, "wait:1 char:x", 2},
        {"overrun", "speed=200", {"570000", "5"}, "wait:100000 char:x", 2},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        ProgramOptions o;
        o.args = e.args;
        o.env["QM70_SIM"] = e.sim + " inputs=differential mask1=0xb8";
        o.env["QM70_KEYS"] = e.keys;
        ProgramRun run = RunProgram(INTMODE_PATH, o);
        ASSERT_EQ(run.exit_code, e.exit_code) << run.out << run.err;
        auto events = Events(run.trace);
        std::size_t set = Find(events, "setvect 0x0d");
        std::size_t restore = Find(events, "setvect 0x0d", set + 1);
        ASSERT_LT(restore, events.size());
        EXPECT_EQ(LastMask(events, "0x21", -1), 0xb8);
        EXPECT_EQ(events.back(), "exit " + std::to_string(e.exit_code));
        if (e.exit_code == 2) {
            EXPECT_LT(restore, Find(events, "bell"));
        }
    }
}

// A FIFO no larger than a block overflows while the program is still on its
// way to the burst: the words after the loss would be read as the wrong
// channels. Every block reported must be whole; the end is the fatal one.
TEST(Intmode, SamplesTheBoardLostAreNeverReported) {
    std::string sim = "clock=stepped noise=0 fifo=32000 inputs=single";
    std::map<std::string, long> codes; // "Channel N" -> its code
    for (int ch = 0; ch < 16; ++ch) {
        double volts = -2.0 + 0.25 * ch;
        sim += " ch" + std::to_string(ch) + "=dc:" + std::to_string(volts);
        codes["Channel " + std::to_string(ch)] = std::lround(volts / (5.0 / 32767));
    }
    ProgramOptions o;
    o.args = {"570000"};
    o.console_screen = false; // stream: every block's report stays in the output
    o.env["QM70_CONSOLE"] = "stream";
    o.env["QM70_SIM"] = sim;
    o.env["QM70_KEYS"] = "wait:20 char:x";
    ProgramRun run = RunProgram(INTMODE_PATH, o);
    ASSERT_NE(run.trace.find("qm70 fifo overflow"), std::string::npos) << "no loss provoked";
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    int reported = 0, wrong = 0;
    std::string first_wrong;
    for (const auto& row : run.rows) {
        auto at = row.find("Channel ");
        if (at == std::string::npos) continue;
        std::string channel = row.substr(at, row.find(" Data") - at);
        long data = std::stol(row.substr(row.find(" Data ") + 6));
        ++reported;
        if (data == codes[channel] && row.find("PP AC 0.00000") != std::string::npos) continue;
        if (wrong++ == 0) first_wrong = row;
    }
    EXPECT_GT(reported, 0);
    EXPECT_EQ(wrong, 0) << "of " << reported << " lines, the first: " << first_wrong;
    EXPECT_EQ(run.rows.back(), "FIFO full before I got there...");
}

TEST(Intmode, NoInterruptEndsWithOneLine) {
    ProgramRun run = Intmode("irq=never inputs=differential", {"5000", "5"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.Row(2), "No block from the QM70 within 13800 ms: no interrupt came from it");
}

// Every signal that would end the program ends it in order: the vector and
// the mask back, the trace whole up to its exit line, 128 + the signal's number.
TEST(Intmode, TerminationSignalRestoresToo) {
    for (int sig : {SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 1}) {
        SCOPED_TRACE(strsignal(sig));
        ProgramOptions o;
        o.args = {"5000", "5"};
        o.console_screen = false; // stream: lines appear as written
        o.env["QM70_CONSOLE"] = "stream";
        // The largest FIFO: 16M words are minutes of this run's words, so a
        // machine too loaded to keep up (ThreadSanitizer on a busy machine)
        // still meets the signal before the board overruns.
        o.env["QM70_SIM"] = "speed=20 inputs=differential mask1=0xb8 fifo=16777216";
        o.signal = sig;
        o.signal_after = "Channel 7";
        ProgramRun run = RunProgram(INTMODE_PATH, o);
        EXPECT_EQ(run.exit_code, 128 + sig) << run.out << run.err;
        auto events = Events(run.trace);
        std::size_t set = Find(events, "setvect 0x0d");
        EXPECT_LT(Find(events, "setvect 0x0d", set + 1), events.size());
        EXPECT_EQ(LastMask(events, "0x21", -1), 0xb8);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "exit " + std::to_string(128 + sig));
    }
}

} // namespace
} // namespace qm70::test
