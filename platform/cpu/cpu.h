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
// taken (its handler runs as the call returns) or the machine's clock has
// reached untilMicros, or a little sooner. Testing `flag` and going to sleep
// are one step: if the flag is already nonzero, say because a handler set it
// just after the caller's own test, the call returns at once, so no interrupt
// can slip in between and leave the processor asleep.
void HaltUntilInterrupt(const volatile std::uint8_t& flag, std::uint64_t untilMicros);
