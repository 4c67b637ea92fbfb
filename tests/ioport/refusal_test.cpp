// Every refusal of real ports: one line on stderr, exit code 2, no port
// touched. The programs that stand for machines without port I/O answer from
// fixed answers built in (tests/doubles/ioport_answers.cpp); none of them,
// nor the real programs run here, ever asks the kernel for a port.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace qm70::test {
namespace {

std::string Answering(const std::string& program) {
    return std::string(QM70_ANSWER_DIR) + "/" + program;
}

struct Refusal {
    std::string path;
    const char* bus;
    std::string line;
    const char* sim = nullptr; // QM70_SIM, when set
};

TEST(IoportRefusal, OneLineExitTwoAndNoPortTouched) {
    const std::string intmode_line =
        ": a Linux program cannot take the board's hardware interrupt; use fifomode, which "
        "acquires the same blocks by the FIFO threshold flag";
    const std::string no_x86 =
        ": this build has no x86 port instructions; the board needs an x86 or x86-64 PC";
    const Refusal cases[] = {
        {Answering("pollmode_refused"), "ioport",
         "pollmode: QM70_BUS=ioport: no permission for the board's ports 0x220..0x22f; run as "
         "root or give the program the capability: sudo setcap cap_sys_rawio+ep " +
             Answering("pollmode_refused")},
        {Answering("pollmode_refused"), "ioport",
         "pollmode: QM70_BUS=ioport: QM70_SIM describes the simulated board and means nothing on "
         "real ports; unset it",
         "noise=0"},
        {Answering("pollmode_no_ioperm"), "ioport",
         "pollmode: QM70_BUS=ioport: this machine gives programs no port I/O (its kernel has no "
         "ioperm); the board needs an x86 Linux kernel with I/O port permissions"},
        {Answering("pollmode_no_x86"), "ioport", "pollmode: QM70_BUS=ioport" + no_x86},
        {Answering("pollmode_no_x86"), "ioport-check", "pollmode: QM70_BUS=ioport-check" + no_x86},
        {Answering("intmode_refused"), "ioport", "intmode: QM70_BUS=ioport" + intmode_line},
        {INTMODE_PATH, "ioport-check", "intmode: QM70_BUS=ioport-check" + intmode_line},
        {Answering("pollmode_ports_open"), "ioport-check",
         "pollmode: QM70_BUS=ioport-check: cannot turn off this process's port permissions "
         "(ioperm: Operation not permitted); refused"},
        // Since Linux 5.5 a level a parent raised is emulated: EFLAGS shows 0
        // and only lowering it to 0 makes sure it is gone.
        {Answering("pollmode_level_kept"), "ioport-check",
         "pollmode: QM70_BUS=ioport-check: cannot lower this process's I/O privilege level to 0 "
         "(iopl: Operation not permitted), which a parent may have raised for every port; "
         "refused"},
        {Answering("pollmode_level3"), "ioport-check",
         "pollmode: QM70_BUS=ioport-check: this process runs at I/O privilege level 3, so its "
         "port instructions would reach the hardware; refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " on " + c.bus);
        ProgramOptions o;
        o.env["QM70_BUS"] = c.bus;
        if (c.sim) o.env["QM70_SIM"] = c.sim;
        o.env["QM70_KEYS"] = "wait:1 char:x";
        ProgramRun run = RunProgram(c.path, o);
        // A port instruction without permission would have ended it by SIGSEGV.
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_EQ(run.out, "");
        for (const auto& e : Events(run.trace))
            EXPECT_TRUE(e.rfind("in", 0) != 0 && e.rfind("out", 0) != 0) << e;
    }
}

} // namespace
} // namespace qm70::test
