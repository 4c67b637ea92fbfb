#include "platform/runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/bus/backend.h"
#include "platform/clock/clock.h"
#include "platform/cpu/async.h"
#include "platform/cpu/sim_interrupts.h"
#include "platform/runtime/help.h"
#include "platform/sim/machine.h"
#include "platform/textcon/setup.h"
#include "platform/trace/trace.h"

namespace qm70::runtime {
namespace {

const char* g_name = "";
int g_argc = 0;
char** g_argv = nullptr;

void (*g_exit_proc)() = nullptr;
std::atomic<bool> g_exit_proc_done{false};

constexpr int kMaxHaltHooks = 16;
void (*g_halt_hooks[kMaxHaltHooks])() = {};
int g_halt_hook_count = 0;
std::atomic<bool> g_halting{false};

void (*g_idle_hook)() = nullptr;

// The simulated machine lives until the process ends; Halt never destroys it,
// so a thread still inside it at the end finds it intact.
std::unique_ptr<sim::Machine> g_machine;

volatile std::sig_atomic_t g_signal = 0;

// A refused machine setting: the program has not started, so nothing is restored.
[[noreturn]] void RefuseSetting(const std::string& message) {
    std::string line = std::string(g_name) + ": " + message + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    }
    Halt(2);
}

void OnTerminateSignal(int signo) {
    g_signal = signo;
    cpu::Post(cpu::Event::kTerminate);
}

// SIGTERM and SIGHUP end the program as a forced end does: clean-up step,
// everything restored, and the conventional exit code of a signalled program.
void TakeTerminate() {
    int signo = g_signal;
    RunExitProc();
    Halt(128 + signo);
}

void StartBus() {
    const char* bus = std::getenv("QM70_BUS");
    std::string which = bus && *bus ? bus : "sim";
    if (which == "ioport")
        RefuseSetting(
            "QM70_BUS=ioport: real ports are not supported by this build; use QM70_BUS=sim");
    if (which != "sim") RefuseSetting("QM70_BUS: unknown bus '" + which + "' (sim or ioport)");
    std::string error;
    g_machine = sim::CreateMachine(std::getenv("QM70_SIM"), &error);
    if (!g_machine) RefuseSetting(error);
    SetMachineClock(&g_machine->clock());
    SetBusBackend(g_machine.get());
    cpu::WireSimulatedInterrupts(*g_machine);
}

} // namespace

const char* ProgramName() {
    return g_name;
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

} // namespace qm70::runtime

using namespace qm70;

void StartProgram(const char* name, const char* usage, int argc, char** argv) {
    runtime::AnswerHelpOrVersion(name, usage, argc, argv);
    runtime::g_name = name;
    runtime::g_argc = argc;
    runtime::g_argv = argv;
    cpu::InitMainFlow();
    cpu::SetEventHandler(cpu::Event::kTerminate, runtime::TakeTerminate);

    if (const char* path = std::getenv("QM70_TRACE"); path && *path) {
        std::string error;
        if (!trace::Open(path, &error)) runtime::RefuseSetting("QM70_TRACE: " + error);
    }
    runtime::StartBus();
    std::string error;
    if (!textcon::Start(std::getenv("QM70_CONSOLE"), std::getenv("QM70_KEYS"), &error))
        runtime::RefuseSetting(error);

    struct sigaction sa {};
    sa.sa_handler = runtime::OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

int ParamCount() {
    return runtime::g_argc > 0 ? runtime::g_argc - 1 : 0;
}

const char* ParamStr(int index) {
    if (index < 1 || index > ParamCount()) return "";
    return runtime::g_argv[index];
}

void Halt(int code) {
    if (runtime::g_halting.exchange(true)) _exit(code); // a restore step itself ended the program
    char text[32];
    std::snprintf(text, sizeof text, "exit %d", code);
    trace::Event(text);
    trace::Flush();
    for (int i = runtime::g_halt_hook_count - 1; i >= 0; --i)
        runtime::g_halt_hooks[i]();
    std::fflush(stdout);
    _exit(code);
}

void SetExitProc(void (*proc)()) {
    runtime::g_exit_proc = proc;
}

void RunExitProc() {
    if (runtime::g_exit_proc_done.exchange(true)) return;
    if (runtime::g_exit_proc) runtime::g_exit_proc();
}

std::uint64_t MachineMicros() {
    SimNs now = MachineClock().Now();
    return now > 0 ? std::uint64_t(now) / 1000 : 0;
}

void DelayMs(unsigned ms) {
    // In slices, so that the window stays responsive and events are taken
    // (the wait is not one indivisible step).
    constexpr SimNs kSlice = 5'000'000;
    Clock& clock = MachineClock();
    SimNs end = clock.Now() + SimNs(ms) * 1'000'000;
    for (SimNs now = clock.Now(); now < end; now = clock.Now()) {
        clock.WaitUntil(std::min(end, now + kSlice));
        runtime::Idle();
    }
}
