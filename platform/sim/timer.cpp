#include "platform/sim/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/core/threads.h"
#include "platform/sim/machine.h"

namespace qm70::sim {
namespace {

// How often the timer looks at the machine while nothing is due.
constexpr auto kPoll = std::chrono::microseconds(500);
constexpr auto kMinSleep = std::chrono::microseconds(20);
// How long the timer sleeps at a time while the main flow is halted (it is
// woken when the halt ends).
constexpr long long kHaltedSleepNs = 100'000'000;

// The machine lives until the process ends (a test may wire a new one).
std::atomic<Machine*> g_machine{nullptr};

// Sleeps until the next interrupt is due (looking again at least every
// kPoll, since the program may reprogram the board meanwhile), then brings
// the board up to then.
void RunRealTimer(Machine& machine, RealClock& clock) {
    SimNs due = machine.NextInterruptTime();
    SimNs now = clock.Now();
    if (due != kNever && due <= now) {
        machine.AdvanceTo(now);
        // Never a spin, whatever the board says is due next.
        std::this_thread::sleep_for(kMinSleep);
        return;
    }
    auto poll = std::chrono::nanoseconds(kPoll);
    if (due != kNever)
        poll = std::min(poll, std::chrono::nanoseconds(SimNs(double(due - now) / clock.speed())));
    std::this_thread::sleep_for(poll);
}

void RunTimer() {
    for (;;) {
        Machine* machine = g_machine.load();
        // A halted main flow brings the board along itself.
        if (machine->Halted()) {
            machine->AwaitRunning(kHaltedSleepNs);
            continue;
        }
        if (RealClock* real = machine->real_clock())
            RunRealTimer(*machine, *real);
        else
            std::this_thread::sleep_for(kPoll);
    }
}

} // namespace

void RunInterruptTimer(Machine& machine) {
    static std::atomic<bool> started{false};
    g_machine.store(&machine);
    if (started.exchange(true)) return;
    core::StartThread(RunTimer).detach();
}

} // namespace qm70::sim
