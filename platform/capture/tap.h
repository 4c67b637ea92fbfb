// The capture's bus tap: a decorator around whatever answers the bus (the
// simulated machine or real ports) that shows every board access to the
// capture, in order, with its time on the machine's clock. It never makes an
// access of its own.
#pragma once

#include <cstdint>

#include "platform/bus/backend.h"
#include "platform/capture/capture.h"
#include "platform/clock/clock.h"

namespace qm70::capture {

class CaptureTap final : public BusBackend {
  public:
    CaptureTap(BusBackend& inner, Capture& capture, Clock& clock)
        : inner_(inner), capture_(capture), clock_(clock) {}

    // A read is timed after it, a write before it (see Decoder::Feed).
    std::uint16_t In16(std::uint16_t port) override {
        std::uint16_t value = inner_.In16(port);
        if (Board(port)) capture_.Feed(false, port, value, clock_.Now());
        return value;
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        if (!Board(port)) return inner_.Out16(port, value);
        SimNs t = clock_.Now();
        inner_.Out16(port, value);
        capture_.Feed(true, port, value, t);
    }
    std::uint8_t In8(std::uint16_t port) override { return inner_.In8(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override { inner_.Out8(port, value); }

  private:
    static bool Board(std::uint16_t port) {
        return std::uint16_t(port - regmap::kDefaultBase) < regmap::kPortSpan;
    }
    BusBackend& inner_;
    Capture& capture_;
    Clock& clock_;
};

} // namespace qm70::capture
