// The processor as intmode uses it: the interrupt-enable flag, and the
// interrupt vector table reached through the operating system's get-vector
// and set-vector services. Each call is one indivisible step.
#pragma once

#include <cstdint>

// What an interrupt vector holds: the handler it enters (a far pointer on
// the PC). The vectors start out holding the machine's own handlers.
using InterruptHandler = void (*)();

void ClearInterruptFlag();                       // cli
void SetInterruptFlag();                         // sti: a request held meanwhile is taken at once
InterruptHandler GetIntVec(std::uint8_t vector); // DOS function 35h
void SetIntVec(std::uint8_t vector, InterruptHandler handler); // DOS function 25h

// hlt, with the wait's bound: the processor sleeps until an interrupt is
// taken (its handler runs as the call returns), or another event of the
// machine comes (Ctrl-Break, a terminating signal), or MachineMicros() has
// reached untilMicros, an absolute time on the machine's clock. The same on
// both clocks: on the real clock the call sleeps (it may return a few tens of
// microseconds past untilMicros); on the stepped clock it jumps the clock
// ahead to the board's next interrupt or to untilMicros, whichever is first,
// and costs no bus access. Testing `flag` and going to sleep are one step: if
// the flag is already nonzero, say because a handler set it just after the
// caller's own test, the call returns at once, so no interrupt can slip in
// between and leave the processor asleep. A line masked at the controllers
// wakes nothing: the call then waits the whole time. Call it in a loop that
// tests the flag and the time, as an interrupt may also end it early.
void HaltUntilInterrupt(const volatile std::uint8_t& flag, std::uint64_t untilMicros);
