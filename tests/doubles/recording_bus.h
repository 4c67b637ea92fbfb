// A test double for the bus: records every access, answers reads from a
// script of values per port, or passes them on to another backend (the model).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/bus/backend.h"

namespace qm70 {

struct BusAccess {
    bool out;  // true: OUT, false: IN
    int width; // 8 or 16
    std::uint16_t port;
    std::uint16_t value;
    bool operator==(const BusAccess&) const = default;
};

std::string ToString(const BusAccess& access); // "out16 0x0224 0x0010"

class RecordingBus final : public BusBackend {
  public:
    // With a backend, every access is passed on and reads answer what it says.
    explicit RecordingBus(BusBackend* backend = nullptr) : backend_(backend) {}

    // Without a backend: the values that the next reads of `port` return, in
    // order; once they run out the port answers `fallback` (default 0).
    void Script(std::uint16_t port, std::vector<std::uint16_t> values);
    void Fallback(std::uint16_t port, std::uint16_t value) { fallback_[port] = value; }

    std::uint16_t In16(std::uint16_t port) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t In8(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;

    const std::vector<BusAccess>& log() const { return log_; }
    void Clear() { log_.clear(); }
    // The log as text, one access a line, runs of identical reads folded ("... x3").
    std::string Dump() const;

  private:
    std::uint16_t Answer(std::uint16_t port);
    BusBackend* backend_;
    std::map<std::uint16_t, std::deque<std::uint16_t>> script_;
    std::map<std::uint16_t, std::uint16_t> fallback_;
    std::vector<BusAccess> log_;
};

} // namespace qm70
