#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "run_program.h"

namespace qm70::test {
namespace {

// One command line and the exact text it must leave on row 1 of the screen.
struct Refused {
    const char* program;
    std::vector<std::string> args;
    const char* message;
};

// Quotes each argument in the failure label, so that an empty one shows as '' and the leading
// blank of ' --help' stays visible.
std::string Describe(const Refused& c) {
    std::string s = c.program;
    for (const auto& a : c.args)
        s += " '" + a + "'";
    return s;
}

// The rate is judged before the interrupt: "500 99" complains of the rate although 99 is too high
// as well, and "abc 14" never reaches the conflict with 14. A dollar sign marks hexadecimal, so $E
// is refused just as 14 is. $FFFFFFFF counts as too slow, not too fast, which is what a signed
// 32-bit reading, -1, would give.
const Refused kRefused[] = {
    {FIFOMODE_PATH, {"abc"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"5k"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"12.5"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"99999999999"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {""}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"999"}, "Too slow to wait for"},
    {FIFOMODE_PATH, {"0"}, "Too slow to wait for"},
    {FIFOMODE_PATH, {"-5000"}, "Too slow to wait for"},
    {FIFOMODE_PATH, {"570001"}, "Too fast for a QM70-5"},
    {FIFOMODE_PATH, {"$FFFFFFFF"}, "Too slow to wait for"},
    {INTMODE_PATH, {"500", "99"}, "Too slow to wait for"},
    {INTMODE_PATH, {"5000", "x"}, "Bad Interrupt"},
    {INTMODE_PATH, {"5000", ""}, "Bad Interrupt"},
    {INTMODE_PATH, {"5000", "0"}, "Interrupt # too low"},
    {INTMODE_PATH, {"5000", "1"}, "Interrupt # too low"},
    {INTMODE_PATH, {"5000", "-3"}, "Interrupt # too low"},
    {INTMODE_PATH, {"5000", "16"}, "Interrupt # too high"},
    {INTMODE_PATH, {"5000", "300"}, "Interrupt # too high"},
    {INTMODE_PATH, {"5000", "14"}, "Interrupt # conflicts with HD"},
    {INTMODE_PATH, {"5000", "6"}, "Interrupt # Conflicts with Floppy"},
    {INTMODE_PATH, {"5000", "13"}, "Interrupt # conflicts with NPU"},
    {INTMODE_PATH, {"5000", "8"}, "Interrupt # Conflicts with RTC"},
    {INTMODE_PATH, {"5000", "$E"}, "Interrupt # conflicts with HD"},
    {INTMODE_PATH, {"abc", "14"}, "Bad conversion rate"},
    // Only an exact --help or --version as the first argument is an option;
    // every other text is a number to convert, as it always was.
    {FIFOMODE_PATH, {"-h"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"--HELP"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"--help=1"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"--versio"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {" --help"}, "Bad conversion rate"},
    {FIFOMODE_PATH, {"--"}, "Bad conversion rate"},
    {INTMODE_PATH, {"-v"}, "Bad conversion rate"},
    {INTMODE_PATH, {"5000", "--help"}, "Bad Interrupt"},
    {INTMODE_PATH, {"5000", "--version"}, "Bad Interrupt"},
};

// A refused command line sounds the bell, prints its one line and ends with
// exit code 2 before any port is touched, board or no board: the trace, made
// at the first port access, is never written.
TEST(CommandLine, RefusedFormsTouchNoPort) {
    for (const auto& c : kRefused) {
        for (const char* sim : {"clock=stepped", "clock=stepped board=absent"}) {
            ProgramOptions o;
            o.args = c.args;
            o.env["QM70_SIM"] = sim;
            o.env["QM70_KEYS"] = "char:x";
            ProgramRun run = RunProgram(c.program, o);
            SCOPED_TRACE(Describe(c) + " with " + sim);
            EXPECT_EQ(run.exit_code, 2);
            EXPECT_EQ(run.Row(1), c.message);
            EXPECT_EQ(run.Row(2), "");
            EXPECT_EQ(run.trace, "");
        }
        // The bell, which the screen console leaves to the trace, is the
        // terminal's first character.
        ProgramOptions o;
        o.args = c.args;
        o.console_screen = false;
        o.env["QM70_CONSOLE"] = "terminal";
        o.env["QM70_SIM"] = "clock=stepped";
        ProgramRun run = RunProgram(c.program, o);
        EXPECT_EQ(run.out, "\a" + std::string(c.message) + "\r\n") << Describe(c);
    }
}

TEST(CommandLine, AcceptedFormsStartTheProgram) {
    struct Accepted {
        const char* program;
        std::vector<std::string> args;
        const char* header_end;
    } cases[] = {
        {FIFOMODE_PATH, {}, " Rate = 5000"},
        {FIFOMODE_PATH, {"1000"}, " Rate = 1000"},
        {FIFOMODE_PATH, {"570000"}, " Rate = 570000"},
        {FIFOMODE_PATH, {"$1388"}, " Rate = 5000"},
        {FIFOMODE_PATH, {"+20000"}, " Rate = 20000"},
        {FIFOMODE_PATH, {"  7000"}, " Rate = 7000"},
        {FIFOMODE_PATH, {"5000", "9"}, " Rate = 5000"},
        {FIFOMODE_PATH, {"5000", "garbage"}, " Rate = 5000"},
        {FIFOMODE_PATH, {"5000", "--help"}, " Rate = 5000"},
        {INTMODE_PATH, {"5000"}, " Rate = 5000"},
    };
    for (const auto& c : cases) {
        ProgramOptions o;
        o.args = c.args;
        o.env["QM70_SIM"] = "clock=stepped inputs=differential";
        o.env["QM70_KEYS"] = "char:x";
        ProgramRun run = RunProgram(c.program, o);
        SCOPED_TRACE(c.program + (c.args.empty() ? std::string() : " " + c.args[0]));
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        const std::string& header = run.Row(1);
        // Only the end of the header is compared, since the text before it describes the board's
        // set-up. The length check must come first: on a shorter header the unsigned subtraction
        // below would wrap and substr would throw.
        ASSERT_GE(header.size(), std::strlen(c.header_end));
        EXPECT_EQ(header.substr(header.size() - std::strlen(c.header_end)), c.header_end);
    }
}

TEST(CommandLine, IntmodeAcceptsEveryFreeLine) {
    // The lines from 2 to 15 without 6, 8, 13 and 14, which the table above has refused as
    // conflicts.
    for (int line : {2, 3, 4, 5, 7, 9, 10, 11, 12, 15}) {
        ProgramOptions o;
        o.args = {"5000", std::to_string(line)};
        o.env["QM70_SIM"] = "clock=stepped inputs=differential";
        o.env["QM70_KEYS"] = "char:x";
        ProgramRun run = RunProgram(INTMODE_PATH, o);
        EXPECT_EQ(run.exit_code, 1) << line << run.out << run.err;
        // rfind with position 0 matches only at the start of the row, so the line number must
        // stand in the header's opening words.
        EXPECT_EQ(run.Row(1).rfind("QM70 Int " + std::to_string(line) + " mode: ", 0), 0u)
            << run.Row(1);
    }
}

// A signal that comes the moment a program is exec'd (here: started with it
// blocked and pending, which exec keeps) ends it in order before it has
// touched anything: its signal's exit code, not the signal's default action
// nor a run that never hears it; no output, no trace, no capture file.
TEST(Start, SignalAtTheFirstInstructionEndsBeforeAnythingIsTouched) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* keys;
        int signal;
    };
    const Case cases[] = {
        {POLLMODE_PATH, {}, "char:x", SIGTERM},
        {FIFOMODE_PATH, {"20000"}, "char:x", SIGHUP},
        {INTMODE_PATH, {"5000", "5"}, "char:x", SIGPIPE},
        {SCOPE_PATH, {}, "alt-x", SIGUSR1},
        {SCOPE_PATH, {}, "alt-x", SIGRTMIN + 1},
    };
    const std::string capture =
        ::testing::TempDir() + "qm70-start-" + std::to_string(::getpid()) + ".csv";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + strsignal(c.signal));
        ProgramOptions o;
        o.args = c.args;
        o.env["QM70_SIM"] = "clock=stepped inputs=differential";
        o.env["QM70_KEYS"] = c.keys;
        o.env["QM70_CAPTURE"] = capture;
        o.pending_at_start = c.signal;
        ProgramRun run = RunProgram(c.program, o);
        EXPECT_EQ(run.killed_by, 0) << "killed by its default action";
        EXPECT_EQ(run.exit_code, 128 + c.signal) << run.out << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.trace.empty()) << "a trace was written";
        EXPECT_NE(::access(capture.c_str(), F_OK), 0) << "the capture was created";
        std::remove(capture.c_str());
    }
}

} // namespace
} // namespace qm70::test
