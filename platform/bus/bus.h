// The PC's I/O instructions: IN and OUT of a word or a byte at a port number.
// This is all the programs know of the bus; which backend answers is chosen
// by the machine settings.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/bus/read_window.h"

// The word in which the instruction boundaries (core's events.h) keep the
// posted events, declared again here so that the programs, which see the
// facades and no more, test it inline. bus.cpp sees both declarations: they
// cannot drift apart.
namespace qm70::core::detail {
extern std::atomic<unsigned> g_pending;
} // namespace qm70::core::detail

namespace qm70::detail {
std::uint16_t BackendIn16(std::uint16_t port);
} // namespace qm70::detail

// A read that an open read window answers is a load from memory, as a
// program's own loads are, and costs about as little: no instruction is
// opened for it. An event that arrives meanwhile finds the main flow between
// instructions, as in a program spinning on a byte in memory: it is taken at
// once where it may be, and otherwise makes the next read go to the backend,
// whose instruction takes it at its end. (The backend learns how far the
// window was read at its next call; every end leaves the window's position
// between its first word and its end.)
inline std::uint16_t PortIn16(std::uint16_t port) {
    qm70::ReadWindow& window = qm70::detail::g_read_window;
    if (port == window.port && window.next != window.end &&
        !qm70::core::detail::g_pending.load(std::memory_order_relaxed)) [[likely]]
        return *window.next++;
    return qm70::detail::BackendIn16(port);
}
void PortOut16(std::uint16_t port, std::uint16_t value);
std::uint8_t PortIn8(std::uint16_t port);
void PortOut8(std::uint16_t port, std::uint8_t value);
