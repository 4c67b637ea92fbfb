// Tiny helpers that speak to the simulated machine through its ports only,
// on the stepped clock (1 us per access) unless asked otherwise, the way the
// board library does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sim/machine.h"

namespace qm70::sim::test {

constexpr std::uint16_t kFifo = 0x220;
constexpr std::uint16_t kCommand = 0x222;
constexpr std::uint16_t kData = 0x224;
constexpr std::uint16_t kId = 0x226;
constexpr std::uint16_t kReset = 0x22E;

constexpr std::uint8_t kNormal = 0x00, kReverse = 0x08, kReference = 0x10, kGround = 0x18;
constexpr SimNs kUs = 1000, kMs = 1000 * kUs;

class Board {
  public:
    // `settings` go after "clock=stepped" (unless `stepped` is false: the real
    // clock), and after "noise=0" unless they set noise.
    explicit Board(const std::string& settings = "", bool stepped = true) {
        std::string all = stepped ? "clock=stepped " : "";
        if (settings.find("noise=") == std::string::npos) all += "noise=0 ";
        std::string error;
        m = CreateMachine((all + settings).c_str(), &error);
        if (!m) ADD_FAILURE() << error;
    }

    std::unique_ptr<Machine> m;

    SimNs Now() { return m->clock().Now(); }
    void Step(SimNs ns) { m->clock().WaitUntil(Now() + ns); }

    std::uint16_t Status() { return m->In16(kCommand); }
    std::uint16_t Fifo() { return m->In16(kFifo); }
    void Start() { m->Out16(kFifo, 0); } // a conversion, or the software trigger

    // Reads the status until (status & mask) == want; false after `limit` reads.
    bool WaitStatus(std::uint16_t mask, std::uint16_t want, int limit = 100000) {
        for (int i = 0; i < limit; ++i)
            if ((Status() & mask) == want) return true;
        return false;
    }
    void WriteReg(std::uint16_t reg, std::uint16_t value) {
        m->Out16(kData, value);
        m->Out16(kCommand, reg | 0x8000);
        EXPECT_TRUE(WaitStatus(0x8000, 0)) << m->Dump();
    }
    std::uint16_t ReadReg(std::uint16_t reg) {
        m->Out16(kCommand, reg);
        EXPECT_TRUE(WaitStatus(0x8000, 0)) << m->Dump();
        return m->In16(kData);
    }
    std::uint32_t Count() { return ReadReg(0x26); }

    void ResetBoard() {
        m->Out16(kReset, 0xFFFF);
        m->Out16(kReset, 0x0000);
    }
    void SingleChannel(std::uint8_t channel, std::uint8_t mode) {
        WriteReg(0x424, 0);
        WriteReg(0x420, 0);
        WriteReg(0x422, 0);
        WriteReg(0x421, std::uint16_t(channel | (mode | 0x80) << 8));
        WriteReg(0x424, 0x10);
    }
    // A scan list first..last, left in the software-conversion state when `soft`.
    void ScanList(std::uint8_t first, std::uint8_t last, std::uint8_t mode, bool soft = false) {
        WriteReg(0x424, 0);
        for (unsigned ch = first; ch <= last; ++ch) {
            WriteReg(0x420, std::uint16_t(ch - first));
            WriteReg(0x421, std::uint16_t(ch | (ch == last ? mode | 0x80 : mode) << 8));
        }
        WriteReg(0x422, 0);
        if (soft) WriteReg(0x424, 0x10);
    }
    // One software conversion, waited for and read.
    std::uint16_t Convert() {
        Start();
        EXPECT_TRUE(WaitStatus(0x4000, 0x4000)) << m->Dump();
        return Fifo();
    }
    void Divider(std::uint32_t divider) {
        WriteReg(0x42A, std::uint16_t(divider & 0xFFFF));
        WriteReg(0x42B, std::uint16_t(divider >> 16));
    }
    void Counter(std::uint32_t count) {
        WriteReg(0x425, std::uint16_t(count & 0xFFFF));
        WriteReg(0x426, std::uint16_t(count >> 16));
    }
    std::uint32_t ReadCounter() { return ReadReg(0x425) | std::uint32_t(ReadReg(0x426)) << 16; }
    void Thresholds(std::uint16_t set, std::uint16_t clear) {
        WriteReg(0x27, set);
        WriteReg(0x28, clear);
    }
};

// The code range 1 gives a voltage (5 V full scale, signed).
inline std::uint16_t Range1Code(double volts) {
    return static_cast<std::uint16_t>(std::lround(volts / (5.0 / 32767)) & 0xFFFF);
}

} // namespace qm70::sim::test
