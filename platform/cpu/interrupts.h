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

// What lets the machine's time run while the processor is halted (see
// HaltUntilInterrupt): called on the main flow inside the halt's instruction,
// it returns once an event is pending or the machine's clock has reached
// `until_ns`, or sooner. Without one, a halt sleeps until an event, at most
// a millisecond at a time.
void ConnectHalt(void (*halt)(long long until_ns));

} // namespace qm70::cpu
