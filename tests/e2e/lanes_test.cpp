// QM70_SIM lanes=: every code for the pacer's batches gives the run the direct
// evaluation gives, screen and trace byte for byte but for the line that
// names the code; a code the processor lacks is refused at start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace qm70::test {
namespace {

struct LanesCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* sim;
    const char* keys;
};

void PrintTo(const LanesCase& c, std::ostream* os) {
    *os << c.name;
}

// The trace without the line that names the code for the lanes.
std::string WithoutLanes(const std::string& trace) {
    std::string kept;
    for (const std::string& line : SplitLines(trace))
        if (line.find(" qm70 lanes ") == std::string::npos) kept += line + "\n";
    return kept;
}

class Lanes : public ::testing::TestWithParam<LanesCase> {};

TEST_P(Lanes, EveryCodeGivesTheRunOfTheDirectEvaluation) {
    const LanesCase& c = GetParam();
    auto run = [&](const std::string& lanes) {
        return RunStepped(c.program, std::string(c.sim) + " lanes=" + lanes, c.args, c.keys);
    };
    const ProgramRun direct = run("direct");
    ASSERT_EQ(direct.err.find("bad word"), std::string::npos) << direct.err;
    EXPECT_NE(direct.trace.find(" qm70 lanes direct: as set\n"), std::string::npos);
    int compared = 0;
    for (const char* code : {"auto", "avx512", "avx2", "sse2"}) {
        SCOPED_TRACE(code);
        const ProgramRun lanes = run(code);
        if (lanes.exit_code == 2 &&
            lanes.err.find("': this processor does not run " + std::string(code) + " (it needs ") !=
                std::string::npos)
            continue;
        ++compared;
        EXPECT_EQ(lanes.exit_code, direct.exit_code) << lanes.err;
        EXPECT_EQ(lanes.out, direct.out);
        EXPECT_EQ(WithoutLanes(lanes.trace), WithoutLanes(direct.trace));
        EXPECT_NE(lanes.trace.find(" qm70 lanes "), std::string::npos);
    }
    EXPECT_GE(compared, 2) << "auto and SSE2 run on every x86-64";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Lanes,
    ::testing::Values(
        LanesCase{"FifomodeFastest16", FIFOMODE_PATH, {"570000"}, "", "wait:2 char:x"},
        LanesCase{"FifomodeRange3Differential",
                  FIFOMODE_PATH,
                  {"100000"},
                  "range=3 inputs=differential noise=0.01 seed=4",
                  "wait:2 char:x"},
        LanesCase{"IntmodeFastest8",
                  INTMODE_PATH,
                  {"570000", "15"},
                  "inputs=differential",
                  "wait:3 char:x"},
        LanesCase{
            "FifomodeOverrun", FIFOMODE_PATH, {"570000"}, "fifo=4096 range=2", "wait:2 char:x"}),
    [](const ::testing::TestParamInfo<LanesCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::test
