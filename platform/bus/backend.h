// What answers the I/O instructions of bus.h: the simulated machine, real
// ports, or a test double.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bus/read_window.h"

namespace qm70 {

class BusBackend {
  public:
    virtual ~BusBackend() = default;
    virtual std::uint16_t In16(std::uint16_t port) = 0;
    virtual void Out16(std::uint16_t port, std::uint16_t value) = 0;
    virtual std::uint8_t In8(std::uint16_t port) = 0;
    virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
    // The bus goes to another backend while this one's read window is open:
    // it is to account for the reads the window answered, and close it.
    virtual void EndReadWindow() {}
};

// An empty bus: nothing is mapped, reads float high (0xFFFF / 0xFF), writes are
// dropped. It answers until a backend is set.
BusBackend& EmptyBus();

void SetBusBackend(BusBackend* backend); // nullptr: back to the empty bus
BusBackend& CurrentBus();

// For a backend that is the current bus: answer the next reads of `port` with
// the words [first, first + count) until its next call. Only on the main flow.
void OpenReadWindow(BusBackend& owner, std::uint16_t port, const std::uint16_t* first,
                    std::size_t count);
// The reads the window answered since it was opened at `first`, and the
// window closed; 0 if `owner` has none open.
std::size_t CloseReadWindow(BusBackend& owner, const std::uint16_t* first);

} // namespace qm70
