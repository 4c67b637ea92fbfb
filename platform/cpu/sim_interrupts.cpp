#include "platform/cpu/sim_interrupts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/cpu/interrupts.h"
#include "platform/sim/machine.h"

namespace qm70::cpu {
namespace {

class PicController final : public InterruptController {
  public:
    void Wire(sim::PicPair* pics) { pics_.store(pics); }
    int Acknowledge() override {
        sim::PicPair* pics = pics_.load();
        if (!pics || !pics->InterruptRequested()) return -1;
        sim::InterruptAck ack = pics->Acknowledge();
        return ack.spurious ? -1 : ack.vector;
    }

  private:
    std::atomic<sim::PicPair*> pics_{nullptr};
};

// How often the timer looks at the machine while nothing is due, and how long
// the main flow must have left the stepped clock alone before time is made
// to pass for it.
constexpr auto kPoll = std::chrono::microseconds(500);
constexpr int kIdlePollsBeforeStep = 2;
constexpr auto kMinSleep = std::chrono::microseconds(20);
// How far the stepped clock moves for an idle main flow when no interrupt is
// due: as far as a held status read would.
constexpr SimNs kIdleStepNs = sim::kSteppedHoldNs;

// The machine lives until the process ends (a test may wire a new one).
std::atomic<sim::Machine*> g_machine{nullptr};

// Real clock: sleeps until the next interrupt is due (looking again at least
// every kPoll, since the program may reprogram the board meanwhile), then
// brings the board up to then.
void RunRealTimer(sim::Machine& machine, RealClock& clock) {
    SimNs due = machine.NextInterruptTime();
    SimNs now = clock.Now();
    if (due != sim::kNever && due <= now) {
        machine.AdvanceTo(now);
        // Never a spin, whatever the board says is due next.
        std::this_thread::sleep_for(kMinSleep);
        return;
    }
    auto poll = std::chrono::nanoseconds(kPoll);
    if (due != sim::kNever)
        poll = std::min(poll, std::chrono::nanoseconds(SimNs(double(due - now) / clock.speed())));
    std::this_thread::sleep_for(poll);
}

void RunTimer() {
    SimNs last_seen = 0;
    int idle_polls = 0;
    for (;;) {
        sim::Machine* machine = g_machine.load();
        Clock& clock = machine->clock();
        if (auto* real = dynamic_cast<RealClock*>(&clock)) {
            RunRealTimer(*machine, *real);
            continue;
        }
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
        SimNs target = due != sim::kNever && due <= now + kIdleStepNs ? due : now + kIdleStepNs;
        clock.WaitUntil(target);
        machine->AdvanceTo(target);
        last_seen = clock.Now();
        idle_polls = 0;
    }
}

} // namespace

void WireSimulatedInterrupts(sim::Machine& machine) {
    static PicController controller;
    controller.Wire(&machine.pics());
    g_machine.store(&machine);
    machine.pics().SetRequestListener(RaiseIntr);
    ConnectInterruptController(&controller);
}

void StartInterruptTimer() {
    static std::atomic<bool> started{false};
    if (!g_machine.load() || started.exchange(true)) return;
    std::thread(RunTimer).detach();
}

} // namespace qm70::cpu
