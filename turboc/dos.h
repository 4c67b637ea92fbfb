// Turbo C's <dos.h> names for port I/O, interrupt vectors, the interrupt flag
// and the millisecond wait, each a thin call to the platform's facility, so
// that a Turbo C program for the QM70 compiles (as C++) with its
// `#include <dos.h>` replaced by `#include "turboc/dos.h"`.
//
//   inport, inportb, outport, outportb   the bus (16- and 8-bit transfers),
//                                        one bus access each
//   getvect, setvect                     the interrupt vector table (DOS 35h, 25h)
//   disable, enable                      cli, sti
//   delay                                the machine's millisecond wait
// Only the port calls are bus accesses.
//
// An interrupt handler keeps its Turbo C declaration, `void interrupt
// handler(__CPPARGS)`: `interrupt` and `__CPPARGS` expand to nothing, and
// `far`, `near` and `huge` too, so a handler is a plain `void handler()`.
// The platform saves and restores the registers around it, and the handler
// still ends by sending the end-of-interrupt to the 8259 itself.
//
// The timer tick: this machine has no 8253 timer and no BIOS, so IRQ 0 never
// rises and neither vector 0x08 nor 0x1C is ever entered. setvect stores a
// handler there (getvect gives it back) and says once on stderr that it will
// not be called; time is delay's and MachineMicros' (qm70-sdk(7)).
//
// Left out, having no honest counterpart here: the PC's speaker (the console
// has only the bell, "\a"), the BIOS and DOS calls, real-mode memory, and
// the date, time and process services (the C and C++ libraries have them).
// qm70-sdk(7) has the same list:
//   sound nosound int86 int86x intdos intdosx geninterrupt peek peekb poke
//   pokeb MK_FP FP_SEG FP_OFF getdate gettime setdate settime sleep keep
//   harderr
#pragma once

#include <cstdint>

#include "platform/bus/bus.h"
#include "platform/cpu/cpu.h"
#include "platform/runtime/runtime.h"
#include "turboc/start.h"

#ifndef interrupt
#define interrupt
#endif
#ifndef __CPPARGS
#define __CPPARGS
#endif
#ifndef far
#define far
#endif
#ifndef near
#define near
#endif
#ifndef huge
#define huge
#endif

// Turbo C's int had 16 bits, so the word read was held sign-extended: 0xE667
// reads as -6553, the code of -1.000 V in range 1, as it did there. What the
// program does with it next is its own (the porting checklist of qm70-sdk(7):
// an `unsigned` is 32 bits here, so `unsigned code = inport(FIFO)` of that
// word is 4294960743, where Turbo C gave 58983; `inport(FIFO) & 0xFFFF` is
// right on both). One bus access.
inline int inport(int port) {
    qm70_turboc::Start();
    return static_cast<std::int16_t>(PortIn16(static_cast<std::uint16_t>(port)));
}
inline unsigned char inportb(int port) {
    qm70_turboc::Start();
    return PortIn8(static_cast<std::uint16_t>(port));
}
inline void outport(int port, int value) {
    qm70_turboc::Start();
    PortOut16(static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(value));
}
inline void outportb(int port, unsigned char value) {
    qm70_turboc::Start();
    PortOut8(static_cast<std::uint16_t>(port), value);
}

inline InterruptHandler getvect(int vector) {
    qm70_turboc::Start();
    return GetIntVec(static_cast<std::uint8_t>(vector));
}
inline void setvect(int vector, InterruptHandler handler) {
    qm70_turboc::Start();
    if (vector == 0x08 || vector == 0x1C) qm70_turboc::NoTimerTick(vector);
    SetIntVec(static_cast<std::uint8_t>(vector), handler);
}
inline void disable() {
    qm70_turboc::Start();
    ClearInterruptFlag();
}
inline void enable() {
    qm70_turboc::Start();
    SetInterruptFlag();
}

inline void delay(unsigned milliseconds) {
    qm70_turboc::Start();
    DelayMs(milliseconds);
}
