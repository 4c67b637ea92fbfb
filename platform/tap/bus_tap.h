// The bus tap: a decorator around whatever answers the bus (the simulated
// machine or real ports) that shows every board access, in order, with its
// time on the machine's clock, to the listeners named below. It never makes
// an access of its own. Every listener sees the same accesses with the same
// times.
//
// A write is timed before it, from the clock, always: nothing could date it
// later. A read is timed after it, and the clock is looked at only when a
// listener asks for that time (protocol/access_time.h); until then what is
// known is the clock's last reading, no later than the read. A block of FIFO
// words, read once the threshold flag reports it, costs a look or two, not
// one a word.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bus/backend.h"
#include "platform/clock/clock.h"
#include "platform/protocol/access_time.h"
#include "platform/regmap/qm70_registers.h"

namespace qm70::tap {

// Who listens to the board's accesses. Each has its own place in the tap, so
// a new listener is a new name here: the tap never runs out of places, and
// none is dropped.
enum class Listener {
    kCapture,      // QM70_CAPTURE's file
    kAcquisitions, // the waveform collector: SCPI's latest acquisition, the stream
    kCount
};

const char* ListenerName(Listener who);

// Anything with Feed(out, port, value, t), as Capture::Feed takes it.
struct Sink {
    void* self = nullptr;
    void (*feed)(void* self, bool out, std::uint16_t port, std::uint16_t value,
                 protocol::AccessTime& t) = nullptr;

    template <class T> static Sink Of(T& target) {
        return {&target, [](void* s, bool out, std::uint16_t port, std::uint16_t value,
                            protocol::AccessTime& t) {
                    static_cast<T*>(s)->Feed(out, port, value, t);
                }};
    }
};

class BusTap final : public BusBackend {
  public:
    BusTap(BusBackend& inner, Clock& clock) : inner_(inner), clock_(clock) {}

    // `sink` listens as `who` from now on. A place already taken is a fault
    // of the program's assembly: it ends the process with a line that names
    // the listener, at start, before anything is touched.
    void Show(Listener who, Sink sink);

    // A read is timed after it, a write before it (see Decoder::Feed).
    std::uint16_t In16(std::uint16_t port) override {
        std::uint16_t value = inner_.In16(port);
        if (Board(port)) {
            protocol::AccessTime t(last_, &BusTap::Look, this);
            Tell(false, port, value, t);
        }
        return value;
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        if (!Board(port)) return inner_.Out16(port, value);
        protocol::AccessTime t(Look(this));
        inner_.Out16(port, value);
        Tell(true, port, value, t);
    }
    std::uint8_t In8(std::uint16_t port) override { return inner_.In8(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override { inner_.Out8(port, value); }

  private:
    static bool Board(std::uint16_t port) {
        return std::uint16_t(port - regmap::kDefaultBase) < regmap::kPortSpan;
    }
    void Tell(bool out, std::uint16_t port, std::uint16_t value, protocol::AccessTime& t) {
        for (const Sink& sink : sinks_)
            if (sink.feed) sink.feed(sink.self, out, port, value, t);
    }
    static SimNs Look(void* tap) {
        BusTap& self = *static_cast<BusTap*>(tap);
        return self.last_ = self.clock_.Now();
    }
    BusBackend& inner_;
    Clock& clock_;
    SimNs last_ = protocol::AccessTime::kLongAgo; // the clock's last reading
    std::array<Sink, std::size_t(Listener::kCount)> sinks_{};
};

} // namespace qm70::tap
