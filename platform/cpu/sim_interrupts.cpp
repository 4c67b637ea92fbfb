#include "platform/cpu/sim_interrupts.h"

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
    explicit PicController(sim::PicPair& pics) : pics_(pics) {}
    int Acknowledge() override {
        if (!pics_.InterruptRequested()) return -1;
        sim::InterruptAck ack = pics_.Acknowledge();
        return ack.spurious ? -1 : ack.vector;
    }

  private:
    sim::PicPair& pics_;
};

// How often the timer looks at the machine while nothing is due, and how long
// the main flow must have left the stepped clock alone before time is made
// to pass for it.
constexpr auto kPoll = std::chrono::microseconds(500);
constexpr int kIdlePollsBeforeStep = 2;
// How far the stepped clock moves for an idle main flow when no interrupt is
// due: as far as a held status read would.
constexpr SimNs kIdleStepNs = sim::kSteppedHoldNs;

sim::Machine* g_machine = nullptr;

void RunTimer() {
    Clock& clock = g_machine->clock();
    bool stepped = dynamic_cast<SteppedClock*>(&clock) != nullptr;
    SimNs last_seen = clock.Now();
    int idle_polls = 0;
    for (;;) {
        std::this_thread::sleep_for(kPoll);
        SimNs due = g_machine->NextInterruptTime();
        SimNs now = clock.Now();
        if (!stepped) {
            if (due != sim::kNever && due <= now) g_machine->AdvanceTo(now);
            continue;
        }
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
        g_machine->AdvanceTo(target);
        last_seen = clock.Now();
        idle_polls = 0;
    }
}

} // namespace

void WireSimulatedInterrupts(sim::Machine& machine) {
    static PicController controller(machine.pics());
    g_machine = &machine;
    machine.pics().SetRequestListener(RaiseIntr);
    ConnectInterruptController(&controller);
}

void StartInterruptTimer() {
    static std::atomic<bool> started{false};
    if (!g_machine || started.exchange(true)) return;
    std::thread(RunTimer).detach();
}

} // namespace qm70::cpu
