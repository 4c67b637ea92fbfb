// The composition root: the one place that chooses what stands behind the
// programs' I/O instructions and puts the machine together.
//
// The simulated machine is the QM70 model and the 8259 pair with their clock
// (the machine clock from then on) and their interrupt output wired to the
// CPU; its interrupt timer starts with the program's first access to the
// controllers. The machine is never destroyed: a thread still inside it at
// the end finds it intact.
#pragma once

#include <string>

#include "platform/settings/variables.h"

namespace qm70::sim {
class Machine;
}

namespace qm70::boot {

// QM70_CAPTURE: see capture.h (BootCapture comes after Boot).

// Assembles the machine that `bus` (QM70_BUS) names: sim, the simulated one
// built from `sim` (QM70_SIM); ioport, the real board at 0x220 (the port
// permission taken, then every other privilege given up); ioport-check, the
// ioport backend's instructions trapped and served by the simulated board.
// False, with one line in `error`, when a setting is refused or the machine
// cannot have it; nothing is installed and no port touched then.
bool Boot(settings::BusChoice bus, const char* sim, std::string* error);

// The simulated machine from settings as QM70_SIM writes them, assembled and
// installed as Boot does (tests and benchmarks start here). nullptr, with
// `error`, on a bad setting.
sim::Machine* BootSimulated(const char* settings, std::string* error);

// The simulated machine behind the ioport backend's real instructions,
// trapped (QM70_BUS=ioport-check): the process first gives up every port
// permission and makes sure its I/O privilege level is 0, or nothing is
// installed and `error` says why. nullptr then.
sim::Machine* BootChecked(const char* settings, std::string* error);

// The simulated machine the bus reaches last installed (directly, or behind
// ioport-check's trapped instructions); nullptr on real ports or before Boot.
sim::Machine* InstalledMachine();

// The simulated machine when QM70_BUS names it (sim), nullptr otherwise
// (real ports, ioport-check: the board is to be the real one).
sim::Machine* SimulatedBoard();

// Makes a machine BootSimulated gave the installed one again.
void Reinstall(sim::Machine& machine);

// Back to the empty bus and the default clock, as before Boot (between test
// cases); the machines themselves stay.
void Shutdown();

} // namespace qm70::boot
