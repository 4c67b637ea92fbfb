// The ioport backend: the board's 16 ports reached by the processor's own
// 16-bit IN and OUT instructions. Nothing else is ever executed: an 8-bit
// access, or any port outside 0x220..0x22F (the interrupt controllers
// included), reads all ones and writes nothing, as an empty slot of the bus
// would, and is traced as such.
#pragma once

#include <cstdint>

#include "platform/bus/backend.h"

namespace qm70::ioport {

class IoportBus final : public BusBackend {
  public:
    // `trace_executed`: whether the instructions executed are traced here.
    // Not when a simulated board behind trapped instructions traces them.
    explicit IoportBus(bool trace_executed) : trace_executed_(trace_executed) {}

    std::uint16_t In16(std::uint16_t port) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t In8(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;

  private:
    // The program's idle step, at most every 2 ms of real time: a poll of a
    // real board is never held as on the simulated one.
    void MaybeIdle();

    bool trace_executed_;
    std::uint32_t accesses_ = 0;
    std::int64_t last_idle_ns_ = 0;
};

} // namespace qm70::ioport
