// The web panel's start: a bad setting or an address that cannot be bound is
// refused in one line with exit code 2 before any port of the board is
// touched; with the panel on and no page open, a run is the run without it.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "held_port.h"
#include "run_program.h"

namespace qm70::test {
namespace {

bool TouchedTheBoard(const ProgramRun& run) {
    for (const std::string& e : Events(run.trace))
        if (e.rfind("in", 0) == 0 || e.rfind("out", 0) == 0) return true;
    return false;
}

TEST(WebStart, APortInUseIsRefusedBeforeTheBoardIsTouched) {
    HeldPort held;
    ProgramOptions o;
    o.env["QM70_WEB"] = std::to_string(held.port());
    o.env["QM70_KEYS"] = "char:x";
    const ProgramRun run = RunProgram(POLLMODE_PATH, o);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "pollmode: QM70_WEB: cannot listen on 127.0.0.1:" +
                           std::to_string(held.port()) + ": Address already in use\n");
    EXPECT_FALSE(TouchedTheBoard(run)) << run.trace;
}

struct BadSetting {
    const char* name;
    const char* variable;
    const char* value;
    const char* message;
    friend void PrintTo(const BadSetting& b, std::ostream* out) { *out << b.name; }
};

class WebSettingTest : public testing::TestWithParam<BadSetting> {};

TEST_P(WebSettingTest, IsRefusedInOneLineWithExitCode2) {
    const BadSetting& b = GetParam();
    ProgramOptions o;
    o.env["QM70_WEB"] = "0";
    o.env[b.variable] = b.value;
    o.env["QM70_KEYS"] = "char:x";
    const ProgramRun run = RunProgram(FIFOMODE_PATH, o);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, std::string("fifomode: ") + b.message + "\n");
    EXPECT_FALSE(TouchedTheBoard(run));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WebSettingTest,
    testing::Values(
        BadSetting{"AName", "QM70_WEB", "lab-pc:8070",
                   "QM70_WEB: 'lab-pc:8070' is not [ADDR:]PORT (an IP address or localhost, a "
                   "port 0..65535)"},
        BadSetting{"ABadPort", "QM70_WEB", "\x1b[2J",
                   "QM70_WEB: '\\x1B[2J' is not [ADDR:]PORT (an IP address or localhost, a port "
                   "0..65535)"},
        BadSetting{"AShortToken", "QM70_WEB_TOKEN", "secret",
                   "QM70_WEB_TOKEN: a token is 16 to 128 of the characters A-Z a-z 0-9 - . _ ~"}),
    [](const testing::TestParamInfo<BadSetting>& info) { return std::string(info.param.name); });

TEST(WebStart, TheStartLineNamesThePanelsAddressWithItsToken) {
    ProgramOptions o;
    o.env["QM70_WEB"] =
        std::string(1, '0'); // (a one-character literal trips GCC 12's false -Wrestrict)
    o.env["QM70_WEB_TOKEN"] = "0123456789abcdef0123";
    o.env["QM70_KEYS"] = "char:x";
    const ProgramRun run = RunProgram(POLLMODE_PATH, o);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("pollmode: web panel: http://127.0.0.1:", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("/?token=0123456789abcdef0123\n"), std::string::npos) << run.err;
}

// The panel never changes what the machine does.
TEST(WebStart, ARunWithThePanelOnIsTheRunWithout) {
    for (const char* program : {POLLMODE_PATH, FIFOMODE_PATH, INTMODE_PATH}) {
        ProgramOptions o;
        o.env["QM70_SIM"] = "clock=stepped";
        o.env["QM70_KEYS"] = "wait:3 char:x";
        const ProgramRun without = RunProgram(program, o);
        // A string, not a one-character literal: GCC 12 warns falsely (-Wrestrict)
        // on assigning that to a map's string here.
        o.env["QM70_WEB"] = std::string("0");
        const ProgramRun with = RunProgram(program, o);
        EXPECT_EQ(with.exit_code, without.exit_code) << program;
        EXPECT_EQ(with.trace, without.trace) << program;
        EXPECT_EQ(with.out, without.out) << program;
    }
}

} // namespace
} // namespace qm70::test
