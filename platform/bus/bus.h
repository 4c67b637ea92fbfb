// The PC's I/O instructions: IN and OUT of a word or a byte at a port number.
// This is all the programs know of the bus; which backend answers is chosen
// by the machine settings.
#pragma once

#include <cstdint>

#include "platform/bus/read_window.h"
#include "platform/core/events.h"

namespace qm70::detail {
std::uint16_t BackendIn16(std::uint16_t port);
} // namespace qm70::detail

// A read that an open read window answers is one instruction as any other:
// an event waits for its end. (The test of the port before the instruction
// only keeps other ports' reads from paying for it; inside, the window is
// looked at again.)
inline std::uint16_t PortIn16(std::uint16_t port) {
    qm70::ReadWindow& window = qm70::detail::g_read_window;
    if (port == window.port) [[likely]] {
        qm70::core::Instruction instruction;
        if (port == window.port && window.next != window.end) [[likely]]
            return *window.next++;
    }
    return qm70::detail::BackendIn16(port);
}
void PortOut16(std::uint16_t port, std::uint16_t value);
std::uint8_t PortIn8(std::uint16_t port);
void PortOut8(std::uint16_t port, std::uint8_t value);
