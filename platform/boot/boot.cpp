/*
 * Picks what the bus reaches and installs it behind the tap. Boot branches on the bus choice: the
 * simulated path builds a machine and hands it to Reinstall, the checked path traps port
 * instructions before installing, and the real path opens the ports and leaves the clock alone.
 * Built machines move into one process-long list, so the raw pointers returned and kept in globals
 * stay valid after Shutdown.
 */
#include "platform/boot/boot.h"

#include <memory>
#include <vector>

#include "platform/boot/interrupt_delivery.h"
#include "platform/boot/real_ports.h"
#include "platform/bus/backend.h"
#include "platform/clock/clock.h"
#include "platform/ioport/ioport_bus.h"
#include "platform/ioport/trap.h"
#include "platform/sim/machine.h"
#include "platform/tap/watch.h"

namespace qm70::boot {
namespace {

// Never destroyed (see boot.h); reachable, so not a leak either.
std::vector<std::unique_ptr<sim::Machine>>& Machines() {
    static auto* machines = new std::vector<std::unique_ptr<sim::Machine>>;
    return *machines;
}

sim::Machine* g_installed = nullptr;
sim::Machine* g_simulated = nullptr; // QM70_BUS=sim's

// The one ioport backend of each kind a process has.
ioport::IoportBus& HardwareBus() {
    static auto* bus = new ioport::IoportBus(true);
    return *bus;
}
ioport::IoportBus& CheckedBus() {
    static auto* bus = new ioport::IoportBus(false);
    return *bus;
}

} // namespace

sim::Machine* BootSimulated(const char* settings, std::string* error) {
    std::unique_ptr<sim::Machine> machine = sim::CreateMachine(settings, error);
    if (!machine) return nullptr;
    // Taken before the move empties the unique_ptr; the list may reallocate, but the machine's
    // address stays.
    sim::Machine* m = machine.get();
    Machines().push_back(std::move(machine));
    Reinstall(*m);
    return m;
}

sim::Machine* InstalledMachine() {
    return g_installed;
}

sim::Machine* SimulatedBoard() {
    return g_simulated;
}

void Reinstall(sim::Machine& machine) {
    g_installed = &machine;
    SetMachineClock(&machine.clock());
    tap::Install(machine);
    DeliverInterrupts(machine);
}

sim::Machine* BootChecked(const char* settings, std::string* error) {
    std::unique_ptr<sim::Machine> machine = sim::CreateMachine(settings, error);
    if (!machine) return nullptr;
    std::string reason;
    // Runs while the machine is still local, so a refusal destroys it with clock, tap and globals
    // unchanged.
    if (!ioport::TrapPortInstructions(*machine, &reason)) {
        *error = "QM70_BUS=ioport-check: " + reason + "; refused";
        return nullptr;
    }
    sim::Machine* m = machine.get();
    Machines().push_back(std::move(machine));
    g_installed = m;
    SetMachineClock(&m->clock());
    // Unlike in Reinstall, the tap gets the ioport bus, whose instructions trap into the machine,
    // and no interrupt delivery is connected.
    tap::Install(CheckedBus());
    return m;
}

bool Boot(settings::BusChoice bus, const char* sim, std::string* error) {
    if (bus == settings::BusChoice::kSim)
        return (g_simulated = BootSimulated(sim, error)) != nullptr;
    const bool check = bus == settings::BusChoice::kIoportCheck;
    if (!CanUseRealPorts(check ? "ioport-check" : "ioport", error)) return false;
    if (check) return BootChecked(sim, error) != nullptr;
    if (sim && *sim) {
        *error = "QM70_BUS=ioport: QM70_SIM describes the simulated board and means nothing on "
                 "real ports; unset it";
        return false;
    }
    if (!OpenBoardPorts(error)) return false;
    // The real clock, as it was before any machine: time is the PC's own.
    tap::Install(HardwareBus());
    return true;
}

void Shutdown() {
    // A later Reinstall sets g_installed again but not this, so SimulatedBoard stays null until
    // Boot runs with kSim.
    g_simulated = nullptr;
    g_installed = nullptr;
    tap::Install(EmptyBus());
    SetMachineClock(nullptr);
}

} // namespace qm70::boot
