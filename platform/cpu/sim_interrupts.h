// The simulated machine's interrupt controllers wired to the CPU, and the
// time that passes while the program's main flow touches no port.
#pragma once

namespace qm70::sim {
class Machine;
}

namespace qm70::cpu {

// Connects the machine's 8259 pair to the CPU: a rising request posts an
// interrupt, the CPU acknowledges through the pair. From the first set-vector
// on, a thread also brings the board up to the time of its next interrupt
// when nothing else would: a main loop spinning on a byte in memory never
// looks at the bus.
void WireSimulatedInterrupts(sim::Machine& machine);

} // namespace qm70::cpu
