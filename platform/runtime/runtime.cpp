#include "platform/runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <pthread.h>
#include <unistd.h>

#include "platform/boot/boot.h"
#include "platform/boot/start_capture.h"
#include "platform/boot/start_servers.h"
#include "platform/clock/clock.h"
#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/remote/hand_off.h"
#include "platform/runtime/help.h"
#include "platform/settings/variables.h"
#include "platform/textcon/setup.h"
#include "platform/trace/trace.h"

namespace qm70::runtime {
namespace {

int g_argc = 0;
char** g_argv = nullptr;
bool g_started = false;

// A refused machine setting: the program has not started, so nothing is restored.
[[noreturn]] void RefuseSetting(const std::string& message) {
    std::string line = std::string(core::ProgramName()) + ": " + message + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    }
    Halt(2);
}

void OnTerminateSignal(int signo) {
    core::EndBySignal(signo);
}

// The kernel raises SIGPIPE on the thread whose write met a pipe or socket
// with no reader, and that write fails with EPIPE as well: its writer says
// what it means (a capture or trace whose reader left is a failed write, exit
// 2; standard output's, the end a filter's SIGPIPE is). Only one sent from
// outside ends the program here: the kernel's own comes as a kill by this
// very process, which the program never sends itself.
//
// One pending when the program was exec'd came before any write of its own.
volatile std::sig_atomic_t g_pipe_from_before_start = 0;

void OnPipeSignal(int signo, siginfo_t* info, void*) {
    bool own_write = info && info->si_code == SI_USER && info->si_pid == ::getpid();
    if (own_write && !g_pipe_from_before_start) return;
    core::EndBySignal(signo);
}

// Every signal whose default action ends the process without a core dump, the
// real-time ones among them: each becomes an orderly end. A signal the program
// was started with ignored stays ignored (nohup, a shell's background job);
// one it was started with blocked is unblocked on the main flow once caught,
// so that it ends the program too, at once if it is already pending (exec
// keeps the blocked mask and what is pending). Handlers, unlike ignored
// signals, do not carry over to a program this one would exec.
void CatchTerminatingSignals() {
    const int named[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGIO,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};
    sigset_t caught;
    sigemptyset(&caught);
    auto catch_one = [&](int signo, const struct sigaction& sa) {
        struct sigaction old {};
        if (sigaction(signo, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
        sigaction(signo, &sa, nullptr);
        sigaddset(&caught, signo);
    };
    struct sigaction sa {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signo : named)
        catch_one(signo, sa);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
        catch_one(signo, sa);
    struct sigaction pipe {};
    pipe.sa_sigaction = OnPipeSignal;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART | SA_SIGINFO;
    catch_one(SIGPIPE, pipe);
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1)
        g_pipe_from_before_start = 1;
    pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
    g_pipe_from_before_start = 0;
}

void (*g_error_proc)(const char* message) = nullptr;

// A platform piece could not carry on (a write that failed): the program's
// own error step, or the clean-up step and exit 2. Halt says what failed on
// stderr, once the terminal is back.
void TakeFailure() {
    const char* message = core::Failure();
    if (!message || core::Ending()) return;
    if (g_error_proc) g_error_proc(message);
    RunExitProc();
    Halt(2);
}

// SIGTERM and SIGHUP end the program as a forced end does: clean-up step,
// everything restored, and the conventional exit code of a signalled program.
void TakeTerminate() {
    if (core::Ending()) return;
    int signo = core::EndingSignal();
    RunExitProc();
    Halt(128 + signo);
}

// The trace's last line, before the platform's pieces are put back.
void NoteExit(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "exit %d", code);
    trace::Event(text);
    trace::Flush();
    remote::NoteEnd(code);
}

} // namespace

} // namespace qm70::runtime

using namespace qm70;

void StartProgram(const char* name, const char* usage, int argc, char** argv) {
    runtime::AnswerHelpOrVersion(name, usage, argc, argv);
    core::SetProgramName(name);
    core::SetHaltNotice(runtime::NoteExit);
    runtime::g_argc = argc;
    runtime::g_argv = argv;
    core::InitMainFlow();
    core::SetEventHandler(core::Event::kTerminate, runtime::TakeTerminate);
    core::SetEventHandler(core::Event::kFailure, runtime::TakeFailure);

    // Before anything is opened: a signal from now on ends the program in
    // order, never by its default action.
    runtime::CatchTerminatingSignals();

    // Every setting is read here, once, used or not: no setting is ever
    // silently ignored, and a bad one is refused before anything is touched.
    settings::Environment env;
    std::string error;
    if (!settings::ReadEnvironment(&env, &error)) runtime::RefuseSetting(error);
    settings::UseEnvironment(env);
    // The machine first: on real ports it gives up root or capabilities, and
    // every file the program writes (the trace among them) is created after.
    if (!boot::Boot(env.bus, env.sim.c_str(), &error)) runtime::RefuseSetting(error);
    // The servers are bound before any file is created, so that a port in use
    // refuses the start with nothing touched, and before the console, which
    // keeps its screen for them. The stream's end message goes out after
    // every other restore step (the exit code they may still change).
    if (!boot::StartServers(env, &error)) runtime::RefuseSetting(error);
    // The key script is the console's, which starts last; a bad one is
    // refused before any file is touched all the same.
    if (!textcon::CheckKeyScript(env.keys, &error)) runtime::RefuseSetting(error);
    if (!boot::CheckTraceTarget(env.trace.c_str(), env.capture.c_str(), &error))
        runtime::RefuseSetting(error);
    // The trace and the capture are checked here and made at the program's
    // first port access, after its own refusals (its command line, the
    // scope's graphics start-up): a refused start costs no earlier recording.
    // After the machine, so that they are not created with privileges the
    // program gave up.
    if (!env.trace.empty() && !trace::OpenAtFirstAccess(env.trace.c_str(), &error))
        runtime::RefuseSetting("QM70_TRACE: " + error);
    if (!boot::BootCapture(env.capture.c_str(), &error)) runtime::RefuseSetting(error);
    if (!textcon::Start(env.console, env.keys, &error)) runtime::RefuseSetting(error);

    runtime::g_started = true;
}

void StartProgram(const char* name, const char* usage, const char* version, int argc,
                  char** argv) {
    runtime::AnswerOwnHelpOrVersion(name, usage, version, argc, argv);
    StartProgram(name, usage, argc, argv);
}

bool ProgramStarted() {
    return runtime::g_started;
}

int ParamCount() {
    return runtime::g_argc > 0 ? runtime::g_argc - 1 : 0;
}

const char* ParamStr(int index) {
    if (index < 1 || index > ParamCount()) return "";
    return runtime::g_argv[index];
}

void Halt(int code) {
    core::Halt(code);
}

void SetExitProc(void (*proc)()) {
    core::SetExitProc(proc);
}

void RunExitProc() {
    core::RunExitProc();
}

void SetErrorProc(void (*proc)(const char* message)) {
    runtime::g_error_proc = proc;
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
        core::Idle();
    }
}
