// What answers the I/O instructions of bus.h: the simulated machine, real
// ports, or a test double.
#pragma once

#include <cstdint>

namespace qm70 {

class BusBackend {
  public:
    virtual ~BusBackend() = default;
    virtual std::uint16_t In16(std::uint16_t port) = 0;
    virtual void Out16(std::uint16_t port, std::uint16_t value) = 0;
    virtual std::uint8_t In8(std::uint16_t port) = 0;
    virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
};

// An empty bus: nothing is mapped, reads float high (0xFFFF / 0xFF), writes are
// dropped. It answers until a backend is set.
BusBackend& EmptyBus();

void SetBusBackend(BusBackend* backend); // nullptr: back to the empty bus
BusBackend& CurrentBus();

} // namespace qm70
