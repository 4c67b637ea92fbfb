#include "platform/boot/boot.h"

#include <memory>
#include <vector>

#include "platform/boot/interrupt_delivery.h"
#include "platform/bus/backend.h"
#include "platform/clock/clock.h"
#include "platform/core/shown_text.h"
#include "platform/sim/machine.h"

namespace qm70::boot {
namespace {

// Never destroyed (see boot.h); reachable, so not a leak either.
std::vector<std::unique_ptr<sim::Machine>>& Machines() {
    static auto* machines = new std::vector<std::unique_ptr<sim::Machine>>;
    return *machines;
}

// Every backend chosen here becomes the bus through this one step: a wrapper
// that must see every access on any backend (a capture tap) goes here.
void InstallBackend(BusBackend& backend) {
    SetBusBackend(&backend);
}

} // namespace

sim::Machine* BootSimulated(const char* settings, std::string* error) {
    std::unique_ptr<sim::Machine> machine = sim::CreateMachine(settings, error);
    if (!machine) return nullptr;
    sim::Machine* m = machine.get();
    Machines().push_back(std::move(machine));
    Reinstall(*m);
    return m;
}

void Reinstall(sim::Machine& machine) {
    SetMachineClock(&machine.clock());
    InstallBackend(machine);
    DeliverInterrupts(machine);
}

bool Boot(const char* bus, const char* sim, std::string* error) {
    std::string which = bus && *bus ? bus : "sim";
    if (which == "ioport") {
        *error = "QM70_BUS=ioport: real ports are not supported by this build; use QM70_BUS=sim";
        return false;
    }
    if (which != "sim") {
        *error = "QM70_BUS: unknown bus '" + core::ShownText(which) + "' (sim or ioport)";
        return false;
    }
    return BootSimulated(sim, error) != nullptr;
}

void Shutdown() {
    SetBusBackend(nullptr);
    SetMachineClock(nullptr);
}

} // namespace qm70::boot
