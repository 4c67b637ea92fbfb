// The default backends as a person meets them: pollmode in a real terminal
// (tmux), the scope in a real window (Xvfb).
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/png_read.h"
#include "tmux_session.h"

namespace qm70::test {
namespace {

namespace fs = std::filesystem;

TEST(RealTerminal, PollmodeShowsItsLinesAndAKeyEndsIt) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession term(POLLMODE_PATH, {{"QM70_SIM", "noise=0 range=1 inputs=single ch0=dc:1 "
                                                  "ch15=dc:-2"}});
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.WaitForText("(Normal)  Channel 15 Data -13107  -2.00003  PP AC 0.00000"))
        << term.Screen();
    std::string screen = term.Screen();
    EXPECT_NE(screen.find("QM70 polled mode: -5 .. +5  (W4 up W5 up) Single ended signed data"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("(Normal)  Channel 0 Data  6553  0.99994  PP AC 0.00000"),
              std::string::npos)
        << screen;
    term.SendKeys("x");
    EXPECT_EQ(term.WaitForExit(), 1);
    // The results stay on the screen, the terminal is as the shell wants it.
    EXPECT_NE(term.Screen().find("Channel 15 Data -13107"), std::string::npos) << term.Screen();
    EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
    EXPECT_TRUE(term.CursorVisible());
}

// The reader of a pipe goes away (head has its line): SIGPIPE ends intmode
// in order, so the terminal its keyboard set raw is given back.
TEST(RealTerminal, IntmodeIntoAPipeThatClosesGivesTheTerminalBack) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    char dir[] = "/tmp/qm70-pipe-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string trace = std::string(dir) + "/trace";
    TmuxSession term(std::string(INTMODE_PATH) + " 20000 10 | head -n 1",
                     {{"QM70_SIM", "speed=10"}, {"QM70_TRACE", trace}});
    ASSERT_TRUE(term.started());
    EXPECT_EQ(term.WaitForExit(), 0) << term.Screen();
    EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(line.find(' ') + 1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit " + std::to_string(128 + SIGPIPE));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "setvect 0x72"), 2) << "put back";
    fs::remove_all(dir);
}

// Ctrl-Z then fg with a wrapper shell between bash and the program: bash
// takes the terminal back as soon as the wrapper stops, before fifomode has
// given its modes back. The hand-back must not stop fifomode (SIGTTOU) on
// its way to its own stop, or after fg it stops again, for good.
TEST(RealTerminal, FifomodeUnderAWrapperShellComesBackFromCtrlZ) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession term("PS1='$ ' bash --norc --noprofile --noediting -i");
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.WaitForText("$")) << term.Screen();
    term.SendKeys(std::string("\"sh -c '") + FIFOMODE_PATH + " 20000; echo rc=\\$?'\" Enter");
    ASSERT_TRUE(term.WaitForText("Channel 15")) << term.Screen();
    term.SendKeys("C-z");
    ASSERT_TRUE(term.WaitForText("Stopped")) << term.Screen();
    term.SendKeys("'fg' Enter");
    // Running again: its raw modes are back (a stopped program has the
    // shell's), and one key without Enter ends it.
    bool raw = false;
    for (int i = 0; i < 600 && !raw; ++i) {
        raw = !TmuxSession::Sane(term.SttyNow());
        if (!raw) ::usleep(50000);
    }
    EXPECT_TRUE(raw) << term.Screen();
    term.SendKeys("x");
    EXPECT_TRUE(term.WaitForText("rc=1")) << term.Screen();
    term.SendKeys("'exit 0' Enter");
    EXPECT_EQ(term.WaitForExit(), 0) << term.Screen();
    EXPECT_TRUE(term.TerminalIsSane()) << term.SttyAfterExit();
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The window shows the scope's screen; Down moves the arrow; Alt+X ends it.
TEST(RealWindow, ScopeWindowKeysAndFarewell) {
    fs::path dir = fs::path(::testing::TempDir()) / ("scope-window-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path before = dir / "before.png", after = dir / "after.png";
    std::string command = "env QM70_DISPLAY=window QM70_GRAPHICS=vga QM70_SIM=clock=stepped " +
                          std::string(QM70_XVFB_DRIVE) + " --stdout " + (dir / "stdout").string() +
                          " --stderr " + (dir / "stderr").string() + " --window '^scope' --shot " +
                          before.string() + " --keys 'Down Down' --shot " + after.string() +
                          " --keys alt+x -- " + SCOPE_PATH;
    int status = std::system(command.c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77) GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick here";
    ASSERT_EQ(code, 0) << ReadAll(dir / "stderr");
    EXPECT_EQ(ReadAll(dir / "stdout"), "that's all folks...\n");

    golden::RgbImage a, b;
    std::string error;
    ASSERT_TRUE(golden::ReadRgbPng(before.string(), &a, &error)) << error;
    ASSERT_TRUE(golden::ReadRgbPng(after.string(), &b, &error)) << error;
    ASSERT_EQ(a.width % 640, 0);
    const int s = a.width / 640;
    const graph::Rgb white{0xFF, 0xFF, 0xFF}, grey{0x55, 0x55, 0x55};
    // The arrow's tip one pixel left of the control's value box: MODE, then T/DIV.
    auto tip = [&](const golden::RgbImage& img, int y) {
        return img.At(43 * s + s / 2, y * s + s / 2);
    };
    EXPECT_EQ(tip(a, 52), white);
    EXPECT_EQ(tip(a, 136), grey);
    EXPECT_EQ(tip(b, 52), grey);
    EXPECT_EQ(tip(b, 136), white);
    // The data display's frame and the messages panel.
    EXPECT_EQ(a.At(166 * s + s / 2, 200 * s), white);
    EXPECT_EQ(a.At(300 * s, 440 * s), (graph::Rgb{0x00, 0x00, 0xAA}));
    fs::remove_all(dir);
}

// Ctrl-Break and closing the window during a record that would last
// minutes end the scope at once, not after the record: Ctrl-Break as an
// abort, the closed window as Alt+X ends it (text mode, the farewell line).
// The end goes once the trace shows the record's sample counter loaded (its
// high word, register 0x426, is written last and by nothing before the
// record), so the program is inside the record's wait.
TEST(RealWindow, ALongRecordEndsAtOnce) {
    const std::string slowest = "Right Right Right Right Right Right Right Right Right Right ";
    const struct {
        const char* name;
        std::string sim, keys, end;
        int exit_code;
        const char* out;
    } cases[] = {
        // Auto mode with no trigger at 1 S/div: the wait would last 32 s.
        {"ctrl-break", "trigger=none", "Right Right Down Down " + slowest + "Insert",
         "--keys ctrl+Pause", 255, "^C\n"},
        // The program's own trigger at 1 S/div and a longer record: minutes.
        {"window closed", "", "Down Down " + slowest + "Down Down Down Down Right Right Insert",
         std::string("--close ") + QM70_X_CLOSE_WINDOW, 0, "that's all folks...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = fs::path(::testing::TempDir()) / ("scope-end-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::string command = "env QM70_DISPLAY=window QM70_GRAPHICS=vga 'QM70_SIM=" + c.sim +
                              "' QM70_TRACE=" + (dir / "trace").string() + " " +
                              std::string(QM70_XVFB_DRIVE) + " --timeout 15 --stdout " +
                              (dir / "stdout").string() + " --stderr " + (dir / "stderr").string() +
                              " --window '^scope' --keys '" + c.keys +
                              "' --wait-trace 'out16 0x0222 0x8426' " + c.end + " -- " + SCOPE_PATH;
        int status = std::system(command.c_str());
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 77) GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick here";
        EXPECT_EQ(code, c.exit_code) << ReadAll(dir / "stderr");
        EXPECT_EQ(ReadAll(dir / "stdout"), c.out);
        // It ended inside the wait: the record's samples were never read.
        std::string trace = ReadAll(dir / "trace");
        std::size_t load = trace.find("out16 0x0222 0x8426");
        ASSERT_NE(load, std::string::npos);
        EXPECT_EQ(trace.find("in16 0x0220", load), std::string::npos);
        EXPECT_NE(trace.rfind(" exit " + std::to_string(c.exit_code) + "\n"), std::string::npos);
        fs::remove_all(dir);
    }
}

// The window's display fails under the running scope: its X server ends (a
// dropped ssh -X session) or another client destroys the window. Xlib's own
// handlers would print their raw text and exit(1); the scope ends as a fatal
// error does: one line naming the display, exit code 2, the trace's exit line
// (the trace is made at the board's first access, so the end waits for it).
TEST(RealWindow, ALostDisplayEndsTheScopeInOrder) {
    const struct {
        const char* name;
        std::string end;
        const char* says;
    } cases[] = {
        {"server ended", "--kill-server", "scope: the window's display :"},
        {"window destroyed", std::string("--destroy ") + QM70_X_CLOSE_WINDOW,
         "scope: the window on display :"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = fs::path(::testing::TempDir()) / ("scope-lost-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::string command = "env QM70_DISPLAY=window QM70_GRAPHICS=vga QM70_SIM=clock=stepped "
                              "QM70_TRACE=" +
                              (dir / "trace").string() + " " + std::string(QM70_XVFB_DRIVE) +
                              " --timeout 15 --stdout " + (dir / "stdout").string() +
                              " --stderr " + (dir / "stderr").string() +
                              " --window '^scope' --wait-trace '' --keys Down " +
                              c.end + " -- " + SCOPE_PATH;
        int status = std::system(command.c_str());
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 77) GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick here";
        const std::string err = ReadAll(dir / "stderr");
        EXPECT_EQ(code, 2) << err;
        EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        std::ifstream in(dir / "trace");
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        EXPECT_EQ(last.substr(last.find(' ') + 1), "exit 2") << "the trace's last line";
        fs::remove_all(dir);
    }
}

} // namespace
} // namespace qm70::test
