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

// A word read first looks at the read window (read_window.h). While one is
// open for this port, holds words and no event is pending, the read is the
// window's next word: a load from memory, with no instruction opened for it.
// Otherwise it goes to the backend as an instruction.
//
// Events and the window: a read the window answers is, like a program
// spinning on a byte in memory, between instructions, so an event posted
// meanwhile is taken at once where it may be (events.h). Where it may not,
// it stays pending, and the pending test below sends the next read to the
// backend, whose instruction takes the event at its end. Either way the
// backend, at its next call, counts the words taken from the window, which
// always lie between its first word and its end.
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
