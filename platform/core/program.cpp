/*
 * Keeps the state of a program's end and runs its steps. Fail and EndBySignal only record a reason
 * and post an event; RunExitProc and Halt carry the end out, and both set the flag that Ending
 * reads. Neither calls the other, so a forced end has to call RunExitProc before Halt, which does
 * not return.
 */
#include "platform/core/program.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "platform/core/events.h"

namespace qm70::core {
namespace {

const char* g_name = "";

void (*g_exit_proc)() = nullptr;
enum class Step { kNotRun, kRunning, kDone };
std::atomic<Step> g_exit_proc_step{Step::kNotRun};
std::atomic<bool> g_ending{false};
std::atomic<int> g_end_signal{0};

void (*g_notice)(int) = nullptr;
constexpr int kMaxHaltHooks = 16;
void (*g_halt_hooks[kMaxHaltHooks])() = {};
int g_halt_hook_count = 0;
std::atomic<bool> g_halting{false};

void (*g_idle_hook)() = nullptr;

char g_failure[256];
std::atomic<bool> g_failed{false};
std::atomic<bool> g_failure_kept{false};
std::atomic<bool> g_failure_reported{false};

// Halt's last word: what failed, if anything did.
int ReportFailureAtHalt(int code) {
    if (!g_failure_kept.load() || g_failure_reported.exchange(true)) return code;
    char line[320];
    int n = std::snprintf(line, sizeof line, "%s%s%s\n", g_name, *g_name ? ": " : "", g_failure);
    // snprintf returns the length the whole line would have had, so n is capped at the 319
    // characters the buffer can hold.
    if (n > 0 && ::write(STDERR_FILENO, line, std::size_t(std::min(n, int(sizeof line) - 1))) < 0) {
    }
    return code == 0 || code == 1 ? 2 : code;
}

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
    // _exit does not flush stdio, so buffered output would be lost without this.
    std::fflush(stdout);
    _exit(ReportFailureAtHalt(code));
}

void Fail(const char* message) {
    // The first caller owns g_failure from here on; later ones leave it untouched.
    if (g_failed.exchange(true)) return;
    std::size_t i = 0;
    // Copies at most 255 characters; a null message gives an empty text.
    for (; message && message[i] && i + 1 < sizeof g_failure; ++i)
        g_failure[i] = message[i];
    g_failure[i] = '\0';
    // Set only once the terminator is written, so a reader that tests it never sees a half-copied
    // text.
    g_failure_kept.store(true);
    Post(Event::kFailure);
}

const char* Failure() {
    return g_failure_kept.load() ? g_failure : nullptr;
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
    // Only the move from kNotRun wins: a call made while the procedure runs, even from inside it,
    // returns at once.
    if (!g_exit_proc_step.compare_exchange_strong(expected, Step::kRunning)) return;
    if (g_exit_proc) g_exit_proc();
    g_exit_proc_step.store(Step::kDone);
}

bool Ending() {
    return g_ending.load();
}

void EndBySignal(int signo) {
    // Stored before the post, since Post may run the event's handler before it returns.
    g_end_signal.store(signo);
    Post(Event::kTerminate);
}

int EndingSignal() {
    return g_end_signal.load();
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
