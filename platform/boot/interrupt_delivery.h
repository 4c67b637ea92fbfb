// How the simulated machine's interrupt requests reach the CPU.
#pragma once

namespace qm70::sim {
class Machine;
}

namespace qm70::boot {

// Connects the machine's 8259 pair to the CPU: a rising request posts an
// interrupt, the CPU acknowledges through the pair. A newer machine replaces
// the one connected before.
void DeliverInterrupts(sim::Machine& machine);

} // namespace qm70::boot
