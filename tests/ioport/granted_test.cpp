// A program that got the board's ports as root: it gives root up before it
// creates a file, and an empty slot gives the same end as a missing board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "run_program.h"

namespace qm70::test {
namespace {

TEST(IoportGranted, RootIsGivenUpBeforeTheTraceIsCreated) {
    if (geteuid() != 0) GTEST_SKIP() << "only a program started as root has root to give up";
    char dir[] = "/tmp/qm70-granted-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    chmod(dir, 01777);
    std::string trace = std::string(dir) + "/trace.txt";
    ProgramOptions o;
    o.with_trace = false;
    o.env["QM70_BUS"] = "ioport";
    o.env["QM70_TRACE"] = trace;
    o.env["SUDO_UID"] = "4321";
    o.env["SUDO_GID"] = "4321";
    ProgramRun run = RunProgram(std::string(QM70_ANSWER_DIR) + "/pollmode_granted", o);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.Row(1), "Could not find QM70... aborting program");
    struct stat st {};
    ASSERT_EQ(stat(trace.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    auto events = Events(text.str());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "in16 0x0226 0xffff") << "one read of the identification port";
    EXPECT_EQ(events.back(), "exit 2");
    std::remove(trace.c_str());
    rmdir(dir);
}

} // namespace
} // namespace qm70::test
