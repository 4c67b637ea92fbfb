// A command run in a real terminal: a detached tmux session on a private
// server, of a fixed size, that a test reads like a screen and types into.
// After the command ends the pane stays open, so the test still sees what was
// left on the terminal, where the cursor is and how the terminal is set.
//
//   if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
//   TmuxSession term(PROGRAM_PATH, {{"QM70_SIM", "board=absent"}});
//   ASSERT_TRUE(term.WaitForText("line 3")) << term.Screen();
//   term.SendKeys("x");
//   EXPECT_EQ(term.WaitForExit(), 1);
//   EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
#pragma once

#include <map>
#include <string>

namespace qm70::test {

class TmuxSession {
  public:
    static bool Available(); // tmux can be run here

    // Starts `command` (a shell command line) with `env` added to the
    // environment and every other QM70_ setting removed.
    explicit TmuxSession(const std::string& command,
                         const std::map<std::string, std::string>& env = {}, int columns = 80,
                         int rows = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    // The pane's rows as shown, one line each (trailing blanks removed).
    std::string Screen();
    // Polls the screen until it shows `text`; false after `seconds`.
    bool WaitForText(const std::string& text, int seconds = 30);
    // tmux key names, blank-separated: "x", "Enter", "C-c", "Up", "F1".
    void SendKeys(const std::string& keys);
    // The command's exit code once it has ended; -1 when it has not within `seconds`.
    int WaitForExit(int seconds = 30);
    // `stty -a` as the command left the terminal (after WaitForExit).
    std::string SttyAfterExit();
    // Echo and line editing on again, as a shell expects them.
    bool TerminalIsSane();
    int CursorRow(); // 1-based
    bool CursorVisible();

    // The command's process (the pane's shell runs it as its child); 0 when
    // there is none.
    int CommandPid();
    // Polls until the command's process is stopped (job control); false
    // after `seconds` or when it ended.
    bool WaitForCommandStopped(int seconds = 30);
    void SignalCommand(int signal);
    // `stty -a` of the pane's terminal now, while the command runs or is stopped.
    std::string SttyNow();
    // Echo and line editing on, in `stty -a` output.
    static bool Sane(const std::string& stty);

  private:
    std::string Tmux(const std::string& arguments);

    std::string socket_;
    std::string dir_;
    bool started_ = false;
};

} // namespace qm70::test
