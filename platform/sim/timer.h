// The time that passes on the real clock while the program's main flow
// touches no port: a main loop spinning on a byte in memory, waiting for an
// interrupt, never looks at the bus, so nothing would bring the board up to
// the time of its next interrupt. A thread does it instead, except while the
// main flow is halted (Machine::Halt), which does it itself. On the stepped
// clock time moves only with the bus and with a halt, so no thread runs.
#pragma once

namespace qm70::sim {

class Machine;

// Starts the thread for `machine` (once per process; later calls hand it the
// newest machine, which it follows from then on). The machine calls it when
// the program first touches the interrupt controllers of a machine whose
// interrupts reach the CPU.
void RunInterruptTimer(Machine& machine);

} // namespace qm70::sim
