// The terminal console in a real terminal, as a person uses it.
#include <gtest/gtest.h>
#include <string>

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

} // namespace
} // namespace qm70::textcon
