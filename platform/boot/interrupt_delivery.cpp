/*
 * Carries interrupt requests from the simulated 8259 pair to the CPU: the machine's output raises
 * the request, and the CPU then fetches the vector through one static controller. Connecting a
 * newer machine repoints that controller and the halt hook to it.
 */
#include "platform/boot/interrupt_delivery.h"

#include <atomic>

#include "platform/cpu/interrupts.h"
#include "platform/sim/machine.h"

namespace qm70::boot {
namespace {

class PicController final : public cpu::InterruptController {
  public:
    void Wire(sim::PicPair* pics) { pics_.store(pics); }
    int Acknowledge() override {
        sim::PicPair* pics = pics_.load();
        // The result is -1 when there is nothing to deliver: no pair wired, a request withdrawn
        // before the acknowledge, or a spurious one.
        if (!pics || !pics->InterruptRequested()) return -1;
        sim::InterruptAck ack = pics->Acknowledge();
        return ack.spurious ? -1 : ack.vector;
    }

  private:
    std::atomic<sim::PicPair*> pics_{nullptr};
};

std::atomic<sim::Machine*> g_halting_machine{nullptr};

void HaltMachine(long long until_ns) {
    if (sim::Machine* machine = g_halting_machine.load()) machine->Halt(until_ns);
}

} // namespace

void DeliverInterrupts(sim::Machine& machine) {
    static PicController controller;
    controller.Wire(&machine.pics());
    g_halting_machine.store(&machine);
    cpu::ConnectHalt(HaltMachine);
    machine.ConnectInterruptOutput(cpu::RaiseIntr);
    cpu::ConnectInterruptController(&controller);
}

} // namespace qm70::boot
