#include "platform/core/program.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace qm70::core {
namespace {

const char* g_name = "";

void (*g_exit_proc)() = nullptr;
enum class Step { kNotRun, kRunning, kDone };
std::atomic<Step> g_exit_proc_step{Step::kNotRun};
std::atomic<bool> g_ending{false};

void (*g_notice)(int) = nullptr;
constexpr int kMaxHaltHooks = 16;
void (*g_halt_hooks[kMaxHaltHooks])() = {};
int g_halt_hook_count = 0;
std::atomic<bool> g_halting{false};

void (*g_idle_hook)() = nullptr;

} // namespace

const char* ProgramName() {
    return g_name;
}

void SetProgramName(const char* name) {
    g_name = name ? name : "";
}

void Halt(int code) {
    g_ending.store(true);
    if (g_halting.exchange(true)) _exit(code); // a restore step itself ended the program
    if (g_notice) g_notice(code);
    for (int i = g_halt_hook_count - 1; i >= 0; --i)
        g_halt_hooks[i]();
    std::fflush(stdout);
    _exit(code);
}

void SetHaltNotice(void (*notice)(int code)) {
    g_notice = notice;
}

void SetExitProc(void (*proc)()) {
    g_exit_proc = proc;
}

void RunExitProc() {
    g_ending.store(true);
    Step expected = Step::kNotRun;
    if (!g_exit_proc_step.compare_exchange_strong(expected, Step::kRunning)) return;
    if (g_exit_proc) g_exit_proc();
    g_exit_proc_step.store(Step::kDone);
}

bool Ending() {
    return g_ending.load();
}

void AtHalt(void (*restore)()) {
    if (g_halt_hook_count < kMaxHaltHooks) g_halt_hooks[g_halt_hook_count++] = restore;
}

void SetIdleHook(void (*hook)()) {
    g_idle_hook = hook;
}

void Idle() {
    if (g_idle_hook) g_idle_hook();
}

} // namespace qm70::core
