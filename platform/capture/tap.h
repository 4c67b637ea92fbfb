// The bus tap: a decorator around whatever answers the bus (the simulated
// machine or real ports) that shows every board access, in order, with its
// time on the machine's clock, to its sinks: the capture, and whatever else
// watches the board (the SCPI server's acquisitions). It never makes an
// access of its own. Every sink sees the same accesses with the same times.
#pragma once

#include <cstdint>

#include "platform/bus/backend.h"
#include "platform/capture/capture.h"
#include "platform/clock/clock.h"

namespace qm70::capture {

// Anything with Feed(out, port, value, t), as Capture::Feed takes it.
struct TapSink {
    void* self = nullptr;
    void (*feed)(void* self, bool out, std::uint16_t port, std::uint16_t value, Ns t) = nullptr;

    template <class T> static TapSink Of(T& target) {
        return {&target, [](void* s, bool out, std::uint16_t port, std::uint16_t value, Ns t) {
                    static_cast<T*>(s)->Feed(out, port, value, t);
                }};
    }
};

class CaptureTap final : public BusBackend {
  public:
    static constexpr int kMaxSinks = 2;

    CaptureTap(BusBackend& inner, Clock& clock) : inner_(inner), clock_(clock) {}
    CaptureTap(BusBackend& inner, Capture& capture, Clock& clock) : CaptureTap(inner, clock) {
        Show(TapSink::Of(capture));
    }
    // One more sink (at most kMaxSinks).
    void Show(TapSink sink) {
        if (sinks_ < kMaxSinks) sink_[sinks_++] = sink;
    }

    // A read is timed after it, a write before it (see Decoder::Feed).
    std::uint16_t In16(std::uint16_t port) override {
        std::uint16_t value = inner_.In16(port);
        if (Board(port)) Tell(false, port, value, clock_.Now());
        return value;
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        if (!Board(port)) return inner_.Out16(port, value);
        SimNs t = clock_.Now();
        inner_.Out16(port, value);
        Tell(true, port, value, t);
    }
    std::uint8_t In8(std::uint16_t port) override { return inner_.In8(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override { inner_.Out8(port, value); }

  private:
    static bool Board(std::uint16_t port) {
        return std::uint16_t(port - regmap::kDefaultBase) < regmap::kPortSpan;
    }
    void Tell(bool out, std::uint16_t port, std::uint16_t value, Ns t) {
        for (int i = 0; i < sinks_; ++i)
            sink_[i].feed(sink_[i].self, out, port, value, t);
    }
    BusBackend& inner_;
    Clock& clock_;
    TapSink sink_[kMaxSinks];
    int sinks_ = 0;
};

} // namespace qm70::capture
