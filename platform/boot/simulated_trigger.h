// The simulated board's trigger input as the SCPI instrument sets and reads
// it (the TRIGger commands), in the composition root.
#pragma once

namespace qm70::scpi {
class BoardLink;
}

namespace qm70::boot {

// The link to the simulated board's trigger input; nullptr on a real board
// (ioport-check's included), which has none.
scpi::BoardLink* SimulatedTriggerLink();

} // namespace qm70::boot
