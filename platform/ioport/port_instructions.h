// The processor's own port instructions, as the ioport backend executes them.
// Only x86 has them; elsewhere the backend is refused before it could run.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define QM70_X86_PORT_IO 1
#else
#define QM70_X86_PORT_IO 0
#endif

namespace qm70::ioport {

#if QM70_X86_PORT_IO
// in ax,dx / out dx,ax: the board answers 16-bit accesses only.
inline std::uint16_t InWord(std::uint16_t port) {
    std::uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}
inline void OutWord(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
#else
inline std::uint16_t InWord(std::uint16_t) {
    __builtin_trap();
}
inline void OutWord(std::uint16_t, std::uint16_t) {
    __builtin_trap();
}
#endif

} // namespace qm70::ioport
