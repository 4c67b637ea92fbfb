// The terminal console in a real terminal, as a person uses it.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace qm70::textcon {
namespace {

TEST(Terminal, KeyEndsTheProgramAndTheTerminalIsGivenBack) {
    if (!test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    test::TmuxSession term(std::string(TEXTCON_PROBE) + " lines");
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.WaitForText("line 3")) << term.Screen();
    EXPECT_FALSE(term.CursorVisible());

    term.SendKeys("x");
    EXPECT_EQ(term.WaitForExit(), 1) << term.Screen();
    EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
    EXPECT_TRUE(term.CursorVisible());
    // The results stay on the screen, the key did not echo, and the shell's
    // prompt would come on the row below the last line.
    std::string screen = term.Screen();
    EXPECT_EQ(screen.substr(0, screen.find_last_not_of('\n') + 1),
              "textcon probe\n\nline 1\nline 2\nline 3")
        << screen;
    EXPECT_EQ(term.CursorRow(), 6);
}

TEST(Terminal, CtrlCIsCtrlBreakEvenInATightLoop) {
    if (!test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    test::TmuxSession term(std::string(TEXTCON_PROBE) + " spin");
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.WaitForText("spinning")) << term.Screen();
    term.SendKeys("C-c");
    EXPECT_EQ(term.WaitForExit(), 255) << term.Screen();
    EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
    std::string screen = term.Screen();
    EXPECT_EQ(screen.substr(0, screen.find_last_not_of('\n') + 1), "spinning\n^C") << screen;
    EXPECT_EQ(term.CursorRow(), 3);
}

// Polls until `done` holds; false after `seconds`.
template <typename Done> bool Eventually(Done done, int seconds = 30) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Ctrl+Z: the terminal goes back to the shell's modes and shows its cursor
// while the program is stopped; when it continues (fg), the program takes the
// terminal again and a key still ends it. The pane's shell has no job
// control, so the test continues the program as fg would.
TEST(Terminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    if (!test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    test::TmuxSession term("trap : TSTP; " + std::string(TEXTCON_PROBE) + " lines");
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.WaitForText("line 3")) << term.Screen();
    EXPECT_FALSE(test::TmuxSession::Sane(term.SttyNow()));

    term.SendKeys("C-z");
    ASSERT_TRUE(term.WaitForCommandStopped()) << term.Screen();
    EXPECT_TRUE(test::TmuxSession::Sane(term.SttyNow())) << term.SttyNow();
    EXPECT_TRUE(term.CursorVisible());

    term.SignalCommand(SIGCONT);
    EXPECT_TRUE(Eventually([&] { return !test::TmuxSession::Sane(term.SttyNow()); }))
        << term.SttyNow();
    EXPECT_FALSE(term.CursorVisible());
    term.SendKeys("x");
    EXPECT_EQ(term.WaitForExit(), 1) << term.Screen();
    EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
}

// In bash with job control: Ctrl-Z, bg, fg. bash sends no SIGCONT to a
// running job that it brings to the foreground, so the program finds out at
// its next key test that the terminal is its own again: its modes come back,
// and one key without Enter ends it. (bash reads its lines cooked here,
// --noediting, so the shell's own modes are the sane ones.)
TEST(Terminal, BackInTheForegroundAfterBgItTakesTheTerminalAgain) {
    if (!test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    test::TmuxSession term("PS1='$ ' bash --norc --noprofile --noediting -i");
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.WaitForText("$")) << term.Screen();
    term.SendKeys(std::string("'") + TEXTCON_PROBE + " lines' Enter");
    ASSERT_TRUE(term.WaitForText("line 3")) << term.Screen();
    EXPECT_FALSE(test::TmuxSession::Sane(term.SttyNow()));

    term.SendKeys("C-z");
    ASSERT_TRUE(term.WaitForText("Stopped")) << term.Screen();
    EXPECT_TRUE(test::TmuxSession::Sane(term.SttyNow())) << term.SttyNow();
    term.SendKeys("'bg' Enter");
    ASSERT_TRUE(term.WaitForText("lines &")) << term.Screen();
    EXPECT_TRUE(test::TmuxSession::Sane(term.SttyNow())) << "the background leaves it alone";
    term.SendKeys("'fg' Enter");
    EXPECT_TRUE(Eventually([&] { return !test::TmuxSession::Sane(term.SttyNow()); }))
        << term.SttyNow();
    term.SendKeys("x");
    // Ended at the key, the program gives the terminal back to bash, whose
    // next line asks for the program's exit code.
    EXPECT_TRUE(Eventually([&] { return test::TmuxSession::Sane(term.SttyNow()); }))
        << term.SttyNow();
    term.SendKeys("'exit $?' Enter");
    EXPECT_EQ(term.WaitForExit(), 1) << term.Screen();
    EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
}

} // namespace
} // namespace qm70::textcon
