// The console operations of textcon.h over a virtual screen and a key script.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/keys/key_script.h"
#include "platform/keys/terminal_keys.h"
#include "platform/textcon/console.h"
#include "platform/textcon/textcon.h"
#include "platform/textcon/virtual_screen.h"
#include "platform/trace/trace.h"

namespace qm70::textcon {
namespace {

// Each Use replaces the console's screen and keys, so no text or unread key passes from one test
// to the next.
class ConsoleTest : public testing::Test {
  protected:
    // Installs a fresh virtual screen, keys from `script` (nullptr: none).
    void Use(const char* script) {
        auto owned = std::make_unique<VirtualScreen>();
        // Taken before ownership moves into Install; the tests read cells through this plain
        // pointer, which is good only until the next Use.
        screen = owned.get();
        std::unique_ptr<keys::KeyScript> parsed;
        if (script) {
            std::string error;
            parsed = keys::KeyScript::Parse(script, &error);
            ASSERT_TRUE(parsed) << error;
        }
        Install(std::move(owned), std::move(parsed), nullptr);
    }
    void SetUp() override { Use(nullptr); }

    VirtualScreen* screen = nullptr;
};

// Job control as the main flow takes it, in a child so that a stop stops the
// child: a stop the program has not taken yet stops it; one whose continue
// already came (fg typed under a wrapper shell before the main flow got to
// the stop) must not, or it would stay stopped for good.
TEST_F(ConsoleTest, AStopStopsUnlessItsContinueCameFirst) {
    struct Case {
        const char* what;
        bool continued_first;
        bool stops;
    };
    for (const Case& c : {Case{"a stop not yet continued", false, true},
                          Case{"a stop its continue came before", true, false}}) {
        SCOPED_TRACE(c.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            NoteStopSignal();
            if (c.continued_first) NoteContinueSignal();
            TakeStop();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        EXPECT_EQ(WIFSTOPPED(status), c.stops);
        if (WIFSTOPPED(status)) {
            ::kill(child, SIGCONT);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST_F(ConsoleTest, TheChannelStatisticsLineComesOutAsPrinted) {
    ClrScr();
    WriteStr("header");
    WriteLn();
    GotoXY(1, 3);
    WriteStr("(Normal) ");
    WriteStr(" Channel ");
    WriteInt(3, 0);
    WriteStr(" Data ");
    WriteInt(1234, 5);
    WriteStr("  ");
    // 1234 * 5 / 32767 is 0.188299..., shown as 0.18830 with five decimals.
    WriteReal(1234 * (5.0 / 32767), 0, 5);
    WriteStr("  PP AC ");
    WriteReal(15 * (5.0 / 32767), 0, 5);
    WriteStr("    ");
    WriteLn();
    EXPECT_EQ(screen->Row(1), "header");
    // The field of 5 gives " 1234", hence two blanks after "Data". The four blanks written last do
    // not appear, as Row leaves out trailing ones.
    EXPECT_EQ(screen->Row(3), "(Normal)  Channel 3 Data  1234  0.18830  PP AC 0.00229");
    EXPECT_EQ(screen->cursor().row, 4);
}

TEST_F(ConsoleTest, GotoXYOutsideTheScreenIsIgnored) {
    GotoXY(10, 5);
    // Columns run 1 to 80 and rows 1 to 25; each pair has at least one value outside. The cursor
    // must stay at column 10, row 5, where the x then lands.
    for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}})
        GotoXY(column, row);
    WriteChar('x');
    EXPECT_EQ(screen->Row(5), std::string(9, ' ') + "x");
    GotoXY(80, 25);
    WriteChar('y');
    EXPECT_EQ(screen->Row(24), std::string(79, ' ') + "y"); // the last cell scrolls
}

TEST_F(ConsoleTest, ClrEolBlanksToColumn80AndLeavesTheCursor) {
    for (int row : {3, 4, 23}) {
        GotoXY(1, row);
        WriteStr(std::string(80, 'a').c_str());
    }
    GotoXY(5, 3);
    ClrEol();
    WriteChar('x');
    GotoXY(80, 23);
    ClrEol();
    EXPECT_EQ(screen->Row(3), "aaaax");
    EXPECT_EQ(screen->Row(4), std::string(80, 'a')) << "the next row stays";
    EXPECT_EQ(screen->Row(23), std::string(79, 'a')) << "column 80 only";
    EXPECT_EQ(screen->cursor().column, 80);
    EXPECT_EQ(screen->cursor().row, 23);
    EXPECT_EQ(screen->Row(1), "") << "nothing scrolled";
}

TEST_F(ConsoleTest, TheBellSoundsInTheTraceOnly) {
    char path[] = "/tmp/textcon-trace-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::string error;
    ASSERT_TRUE(trace::Open(path, &error)) << error;
    WriteStr("A\aB");
    WriteChar('\a');
    // The trace has to be flushed before the file is read, or its last lines could be missing.
    trace::Flush();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    EXPECT_EQ(screen->Row(1), "AB");
    std::string trace = text.str();
    int bells = 0;
    for (std::size_t at = 0; (at = trace.find(" bell\n", at)) != std::string::npos; ++at)
        ++bells;
    // One bell came inside a string and one as a single character; neither took a cell on the
    // screen.
    EXPECT_EQ(bells, 2) << trace;
}

TEST_F(ConsoleTest, KeyTestFindsTheScriptsKeyAndKeyReadTakesIt) {
    Use("wait:2 char:x up");
    // Each of the first two tests uses up one step of wait:2, so the third finds the x.
    EXPECT_FALSE(KeyPressed());
    EXPECT_FALSE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed()); // still there: a test does not take it
    EXPECT_EQ(ReadKey(), 'x');
    // A key without a character reads as two bytes, 0 and then its code, 72 for up. The test
    // between them must report the second byte as waiting.
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 72);
}

TEST_F(ConsoleTest, KeyReadWaitsPastTheScriptsWaits) {
    Use("wait:5 ins");
    // No test for a key comes first, so the read itself has to pass all five waits.
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 82);
}

} // namespace
} // namespace qm70::textcon
