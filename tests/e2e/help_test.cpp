#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"

namespace qm70::test {
namespace {

struct Program {
    const char* path;
    const char* name;
    const char* synopsis;
    std::vector<std::string> mentions; // what its --help must tell besides
};

const Program kPrograms[] = {
    {POLLMODE_PATH, "pollmode", "Usage: pollmode", {"1 a key ended the program", "a failed write"}},
    {FIFOMODE_PATH,
     "fifomode",
     "Usage: fifomode [RATE]",
     {"1000..570000", "(default 5000)", "1 a key ended the program", "a FIFO overrun",
      "a FIFO too small for a block", "a failed write"}},
    {INTMODE_PATH,
     "intmode",
     "Usage: intmode [RATE [LINE]]",
     {"1000..570000", "2, 3, 4, 5, 7, 9, 10, 11, 12 or 15 (default 5)", "1 a key ended the program",
      "a FIFO overrun", "a FIFO too small for a block", "a failed write"}},
    {SCOPE_PATH, "scope", "Usage: scope", {"0 Alt+X", "Ins acquire"}},
};

// Settings that a program which went on to start its machine would refuse
// (exit code 2) or act on (a trace file): --help and --version must not get
// that far.
ProgramOptions WithoutMachine(const std::string& arg, const std::string& trace) {
    ProgramOptions o;
    o.args = {arg};
    o.console_screen = false;
    o.with_trace = false;
    o.env = {{"QM70_BUS", "no-such-bus"},     {"QM70_SIM", "no-such-word"},
             {"QM70_KEYS", "no-such-key"},    {"QM70_CONSOLE", "no-such-console"},
             {"QM70_TRACE", trace},           {"QM70_GRAPHICS", "no-such-card"},
             {"QM70_CAPTURE", trace + ".csv"}};
    return o;
}

// An empty folder for the trace a program must not open, gone after the test.
struct FreshFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qm70-help-" + std::to_string(::getpid()));
    FreshFolder() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~FreshFolder() { std::filesystem::remove_all(dir); }
    std::string Trace() const { return (dir / "trace").string(); }
};

TEST(HelpAndVersion, HelpTellsUsageRangesExitCodesAndWhereToReadOn) {
    FreshFolder folder;
    std::string trace = folder.Trace();
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        ProgramRun run = RunProgram(p.path, WithoutMachine("--help", trace));
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(std::filesystem::exists(trace)) << "the trace was opened";
        EXPECT_FALSE(std::filesystem::exists(trace + ".csv")) << "a capture was opened";
        EXPECT_EQ(run.Row(1), p.synopsis);
        EXPECT_EQ(run.Row(2), std::string("       ") + p.name + " --help | --version");
        std::vector<std::string> mentions = p.mentions;
        mentions.insert(mentions.end(), {"Exit codes:", "255 Ctrl-Break", "2 a fatal error",
                                         "qm70(7)", std::string(p.name) + "(1)"});
        for (const std::string& m : mentions)
            EXPECT_NE(run.out.find(m), std::string::npos) << "no '" << m << "' in\n" << run.out;
    }
}

TEST(HelpAndVersion, VersionIsOneLine) {
    FreshFolder folder;
    std::string trace = folder.Trace();
    for (const Program& p : kPrograms) {
        ProgramRun run = RunProgram(p.path, WithoutMachine("--version", trace));
        EXPECT_EQ(run.exit_code, 0) << p.name;
        EXPECT_EQ(run.err, "") << p.name;
        EXPECT_EQ(run.out, std::string(p.name) + " (QM70 acquisition suite) " QM70_VERSION "\n");
        EXPECT_FALSE(std::filesystem::exists(trace)) << p.name;
        EXPECT_FALSE(std::filesystem::exists(trace + ".csv")) << p.name;
    }
}

// Output that cannot be written is an error, not a silent exit code 0.
TEST(HelpAndVersion, AFullStdoutIsAnError) {
    for (const Program& p : kPrograms) {
        for (const char* arg : {"--help", "--version"}) {
            std::string command = std::string(p.path) + " " + arg + " >/dev/full 2>/dev/null";
            int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status)) << command;
            EXPECT_EQ(WEXITSTATUS(status), 2) << command;
        }
    }
}

// pollmode and scope take no arguments: any other text, dashes and all, is
// ignored as every argument was before. (fifomode's and intmode's answers to
// such texts are in the command-line tests.)
TEST(HelpAndVersion, OtherArgumentsOfPollmodeAndScopeAreIgnored) {
    struct Case {
        const char* path;
        std::vector<std::string> args;
        const char* keys;
        int exit_code;
    } cases[] = {
        {POLLMODE_PATH, {"-h"}, "char:x", 1},          {POLLMODE_PATH, {"--HELP"}, "char:x", 1},
        {POLLMODE_PATH, {"x", "--help"}, "char:x", 1}, {SCOPE_PATH, {"--help=1"}, "alt-x", 0},
        {SCOPE_PATH, {"-", "--version"}, "alt-x", 0},
    };
    for (const Case& c : cases) {
        ProgramRun run = RunStepped(c.path, "", c.args, c.keys);
        SCOPED_TRACE(std::string(c.path) + " " + c.args[0]);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
        EXPECT_EQ(run.out.find("Usage:"), std::string::npos);
        EXPECT_NE(run.trace.find("in16 0x0226 0xcafe"), std::string::npos)
            << "the board was not identified";
    }
}

} // namespace
} // namespace qm70::test
