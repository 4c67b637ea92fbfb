// The interrupt timer's thread leaves every asynchronous signal to the main
// flow: two SIGTERMs sent to the process at once must not be taken on two
// threads.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/timer.h"

namespace qm70::sim {
namespace {

// The signals each of the process's other threads blocks, from the kernel's
// own account (SigBlk in /proc/self/task/TID/status), once each has slept at
// least once: a thread being created blocks everything until its start
// routine runs.
std::vector<unsigned long long> OtherThreadsBlocked() {
    std::vector<unsigned long long> masks;
    bool all_slept = true;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return masks;
    const std::string main_tid = std::to_string(getpid());
    while (dirent* entry = readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == ".." || tid == main_tid) continue;
        std::ifstream status("/proc/self/task/" + tid + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), 0, 16));
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 && std::stoull(line.substr(24)) == 0)
                all_slept = false;
        }
    }
    closedir(tasks);
    return all_slept ? masks : std::vector<unsigned long long>{};
}

TEST(InterruptTimer, ItsThreadBlocksTheSignalsTheProgramHandles) {
    std::string error;
    // The timer follows its machine until the process ends: never destroyed.
    Machine* machine = CreateMachine("", &error).release();
    ASSERT_TRUE(machine) << error;
    RunInterruptTimer(*machine);
    std::vector<unsigned long long> masks;
    for (int tries = 0; tries < 10000 && masks.empty(); ++tries) {
        masks = OtherThreadsBlocked();
        if (masks.empty()) usleep(1000);
    }
    ASSERT_FALSE(masks.empty()) << "no timer thread that has run";
    for (unsigned long long mask : masks)
        for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT, SIGALRM})
            EXPECT_TRUE(mask >> (signo - 1) & 1) << strsignal(signo);
}

} // namespace
} // namespace qm70::sim
