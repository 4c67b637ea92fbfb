// How interrupt requests reach the simulated CPU: the interrupt controller
// pair raises INTR, the CPU takes the request between instructions while its
// interrupt flag is set, acknowledges it (the controller answers the vector)
// and enters the handler that the vector table holds.
#pragma once

namespace qm70::cpu {

class InterruptController {
  public:
    virtual ~InterruptController() = default;
    // INTA: the vector of the highest-priority request that may be taken now,
    // its in-service bit set; -1 when nothing may be taken.
    virtual int Acknowledge() = 0;
};

// The machine wires its controller pair here.
void ConnectInterruptController(InterruptController* controller);

// The controllers' output went high. Async-signal-safe; any thread.
void RaiseIntr();

} // namespace qm70::cpu
