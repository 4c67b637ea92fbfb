#include "platform/sim/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/sim/machine.h"

namespace qm70::sim {
namespace {

// How often the timer looks at the machine while nothing is due, and how long
// the main flow must have left the stepped clock alone before time is made
// to pass for it.
constexpr auto kPoll = std::chrono::microseconds(500);
constexpr int kIdlePollsBeforeStep = 2;
constexpr auto kMinSleep = std::chrono::microseconds(20);
// How far the stepped clock moves for an idle main flow when no interrupt is
// due: as far as a held status read would.
constexpr SimNs kIdleStepNs = kSteppedHoldNs;

// The machine lives until the process ends (a test may wire a new one).
std::atomic<Machine*> g_machine{nullptr};

// Real clock: sleeps until the next interrupt is due (looking again at least
// every kPoll, since the program may reprogram the board meanwhile), then
// brings the board up to then.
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
    SimNs last_seen = 0;
    int idle_polls = 0;
    for (;;) {
        Machine* machine = g_machine.load();
        if (RealClock* real = machine->real_clock()) {
            RunRealTimer(*machine, *real);
            continue;
        }
        Clock& clock = machine->clock();
        std::this_thread::sleep_for(kPoll);
        SimNs due = machine->NextInterruptTime();
        SimNs now = clock.Now();
        // Stepped clock: time moves only with the bus, so a main flow that
        // has stopped using it is given time, up to the next interrupt.
        if (now != last_seen) {
            last_seen = now;
            idle_polls = 0;
            continue;
        }
        if (++idle_polls < kIdlePollsBeforeStep) continue;
        SimNs target = due != kNever && due <= now + kIdleStepNs ? due : now + kIdleStepNs;
        clock.WaitUntil(target);
        machine->AdvanceTo(target);
        last_seen = clock.Now();
        idle_polls = 0;
    }
}

} // namespace

void RunInterruptTimer(Machine& machine) {
    static std::atomic<bool> started{false};
    g_machine.store(&machine);
    if (started.exchange(true)) return;
    std::thread(RunTimer).detach();
}

} // namespace qm70::sim
