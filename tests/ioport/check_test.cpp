// QM70_BUS=ioport-check: the ioport backend's own IN and OUT instructions,
// executed without any port permission, trapped and served by the simulated
// board. A run must be the run on the plain simulated bus: the same trace,
// event for event, and the same screens.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"

namespace qm70::test {
namespace {

// One program run, described once and carried out on both buses, so the bus is the only intended
// difference.
struct SameRun {
    const char* name;
    const char* path;
    std::vector<std::string> args;
    std::string sim;
    std::string keys; // "{shot}" becomes a screenshot's file
};

// A file that can't be opened gives an empty string, not an error; the test checks for that where
// a screenshot is expected.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search resumes after the inserted text, so a replacement that contains the pattern isn't
// replaced again. The pattern must not be empty, since an empty one is found at every position.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

struct Outcome {
    ProgramRun run;
    // The bytes of the screenshot, not its path; empty when the keys ask for none.
    std::string shot;
};

Outcome RunOn(const std::string& bus, const SameRun& c) {
    // The bus is part of the file name, so the second run of a case doesn't overwrite the first
    // one's picture.
    std::string shot = std::string(QM70_GOLDEN_OUT) + "/" + c.name + "-" + bus + ".png";
    // A picture left by an earlier run must not pass for this one's if the program fails to write
    // it.
    std::remove(shot.c_str());
    ProgramOptions o;
    o.args = c.args;
    o.env["QM70_BUS"] = bus;
    o.env["QM70_SIM"] = "clock=stepped " + c.sim;
    o.env["QM70_KEYS"] = Replace(c.keys, "{shot}", shot);
    o.env["QM70_DISPLAY"] = "headless";
    Outcome outcome{RunProgram(c.path, o), ""};
    if (c.keys.find("{shot}") != std::string::npos) outcome.shot = Slurp(shot);
    return outcome;
}

TEST(IoportCheck, RunsAsOnTheSimulatedBus) {
    const SameRun cases[] = {
        {"pollmode", POLLMODE_PATH, {}, "noise=0 ch0=dc:1 ch5=sine:2:50", "wait:1 char:x"},
        {"fifomode-1000", FIFOMODE_PATH, {"1000"}, "noise=0 ch3=dc:-2", "wait:1 char:x"},
        {"scope-manual", SCOPE_PATH, {}, "", "ins shot:{shot} alt-x"},
        {"scope-single", SCOPE_PATH, {}, "", "right ins shot:{shot} alt-x"},
        {"scope-auto", SCOPE_PATH, {}, "", "right right ins shot:{shot} alt-x"},
        {"scope-normal", SCOPE_PATH, {}, "", "pgdn pgdn pgdn ins shot:{shot} alt-x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain simulated run is the reference that the other is held to.
        Outcome sim = RunOn("sim", c);
        Outcome check = RunOn("ioport-check", c);
        // Exit code 2 with this message is a refusal to start, not a difference between the buses.
        // The skip leaves the whole test, so the remaining cases don't run either.
        if (check.run.exit_code == 2 &&
            check.run.err.find("cannot turn off") != std::string::npos) {
            GTEST_SKIP() << "this machine will not let a process turn its port permissions off: "
                         << check.run.err;
        }
        EXPECT_EQ(check.run.exit_code, sim.run.exit_code) << check.run.err;
        EXPECT_EQ(check.run.err, sim.run.err);
        EXPECT_EQ(check.run.out, sim.run.out) << "the screen";
        auto expected = Events(sim.run.trace), got = Events(check.run.trace);
        // Two empty or very short traces would also be equal, so the reference must hold more than
        // 100 events.
        EXPECT_GT(expected.size(), 100u) << "a run that reads the board";
        EXPECT_EQ(got, expected);
        EXPECT_EQ(check.shot, sim.shot) << "the screenshot";
        // Two missing screenshots would compare equal as well. Checking one is enough, since the
        // line above already compares them.
        if (c.keys.find("{shot}") != std::string::npos) {
            EXPECT_FALSE(sim.shot.empty());
        }
    }
}

} // namespace
} // namespace qm70::test
