// The console as the programs meet it: a real process, its machine settings,
// what it leaves on stdout and its exit code.
#include <csignal>
#include <gtest/gtest.h>
#include <string>

#include "run_program.h"

namespace qm70::textcon {
namespace {

test::ProgramOptions Options(const char* mode) {
    test::ProgramOptions options;
    options.args = {mode};
    // Bounds a run whose key or signal fails to end it.
    options.timeout_seconds = 60;
    return options;
}

// A null `keys` leaves QM70_KEYS out of the options altogether, which is how a test gets a program
// without a key script.
test::ProgramRun Probe(const char* mode, const char* keys, bool screen = true) {
    test::ProgramOptions options = Options(mode);
    if (keys) options.env["QM70_KEYS"] = keys;
    options.console_screen = screen;
    return test::RunProgram(TEXTCON_PROBE, options);
}

TEST(Probe, ScreenDumpHoldsAll25Rows) {
    auto run = Probe("lines", "wait:3 char:x");
    EXPECT_EQ(run.exit_code, 1) << run.err;
    ASSERT_EQ(run.rows.size(), 25u) << run.out;
    EXPECT_EQ(run.Row(1), "textcon probe");
    EXPECT_EQ(run.Row(2), "");
    // The lines start on row 3, below the title and a blank row, so line n stands on row n + 2.
    // The empty row 6 shows that the key ended the run after exactly three lines.
    EXPECT_EQ(run.Row(5), "line 3");
    EXPECT_EQ(run.Row(6), "");
    EXPECT_EQ(run.err, "");
}

TEST(Probe, ExtendedKeysReadAsZeroThenCode) {
    auto run = Probe("read", "up alt-x char:a enter char:q");
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // Up gives 0 72 and Alt+X gives 0 45, two numbers for one key; a, Enter and q give one number
    // each. The run ends with 1 at the q, not with the 255 of a script that runs out.
    EXPECT_EQ(run.Row(1), "0 72 0 45 97 13 113");
}

TEST(Probe, TheEndOfTheScriptIsCtrlBreak) {
    auto run = Probe("read", "f1");
    EXPECT_EQ(run.exit_code, 255) << run.err;
    // F1 is read as 0 59; the next read finds the script empty, and ^C lands on the same row
    // because no line end came between.
    EXPECT_EQ(run.Row(1), "0 59 ^C");
    EXPECT_EQ(run.Row(2), "");
}

TEST(Probe, BreakTokenEndsAtTheKeyTest) {
    auto run = Probe("lines", "wait:2 break char:x");
    // Exit code 255 instead of 1 shows that the break ended the run, not the x behind it.
    EXPECT_EQ(run.exit_code, 255) << run.err;
    EXPECT_EQ(run.Row(5), "line 3");
    EXPECT_EQ(run.Row(6), "^C");
}

// Interrupted (SIGINT, Ctrl+C on a terminal) once it has written `line`, in
// the stream console so that the line shows at once.
test::ProgramRun Interrupted(const char* mode, const char* line) {
    test::ProgramOptions options = Options(mode);
    options.console_screen = false;
    options.signal = SIGINT;
    options.signal_after = line;
    return test::RunProgram(TEXTCON_PROBE, options);
}

TEST(Probe, InterruptReachesATightLoopThatNeverTouchesTheConsole) {
    auto run = Interrupted("spin", "spinning\n");
    EXPECT_EQ(run.exit_code, 255) << run.err;
    EXPECT_EQ(run.out, "spinning\n^C\n");
    // An interrupted run must still get as far as recording its exit code in the trace.
    EXPECT_NE(run.trace.find("exit 255"), std::string::npos) << run.trace;
}

TEST(Probe, InterruptEndsAKeyReadThatWaitsOnTheWindow) {
    auto run = Interrupted("window", "waiting\n");
    EXPECT_EQ(run.exit_code, 255) << run.err;
    EXPECT_EQ(run.out, "waiting\n^C\n");
}

TEST(Probe, AKeyReadWithoutAnyKeyboardEndsAsCtrlBreak) {
    auto run = Probe("read", nullptr, /*screen=*/false); // stdin is /dev/null
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.out, "^C\n");
    // The exit code and ^C are the same as for a real break, so only this message tells the two
    // apart.
    EXPECT_NE(run.err.find("no keyboard"), std::string::npos) << run.err;
}

TEST(Probe, BadSettingsAreRefusedAtStart) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"QM70_KEYS", "up sideways", "'sideways'"},
        {"QM70_KEYS", "wait:two", "'wait:two'"},
        {"QM70_CONSOLE", "window", "QM70_CONSOLE: unknown console 'window'"},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so that one bad setting does not carry over into the next
        // run.
        test::ProgramOptions options = Options("lines");
        options.env[c.name] = c.value;
        auto run = test::RunProgram(TEXTCON_PROBE, options);
        EXPECT_EQ(run.exit_code, 2) << c.value;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Nothing on stdout means the refusal came before the program wrote its title.
        EXPECT_EQ(run.out, "") << c.value;
    }
}

} // namespace
} // namespace qm70::textcon
