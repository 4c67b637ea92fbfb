// Tiny helpers that speak to the simulated machine through its ports only,
// on the stepped clock (1 us per access) unless asked otherwise, the way the
// board library does, in the register map's names (qm70.h brings them).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sim/machine.h"

namespace qm70::sim::test {

// The board's ports at the default base.
constexpr std::uint16_t kFifo = regmap::kDefaultBase + regmap::kFifoPort;
constexpr std::uint16_t kCommand = regmap::kDefaultBase + regmap::kCommandPort;
constexpr std::uint16_t kData = regmap::kDefaultBase + regmap::kDataPort;
constexpr std::uint16_t kId = regmap::kDefaultBase + regmap::kIdPort;
constexpr std::uint16_t kReset = regmap::kDefaultBase + regmap::kResetPort;

constexpr std::uint8_t kNormal = regmap::kModeNormal, kReverse = regmap::kModeReverse,
                       kReference = regmap::kModeReference, kGround = regmap::kModeGround;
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
        m->Out16(kCommand, reg | regmap::kWriteFlag);
        EXPECT_TRUE(WaitStatus(regmap::kStatusBusy, 0)) << m->Dump();
    }
    std::uint16_t ReadReg(std::uint16_t reg) {
        m->Out16(kCommand, reg);
        EXPECT_TRUE(WaitStatus(regmap::kStatusBusy, 0)) << m->Dump();
        return m->In16(kData);
    }
    std::uint32_t Count() { return ReadReg(regmap::kRegFifoCount); }

    void ResetBoard() {
        m->Out16(kReset, regmap::kResetHold);
        m->Out16(kReset, regmap::kResetRelease);
    }
    static std::uint16_t Entry(unsigned channel, std::uint8_t mode, bool last) {
        return std::uint16_t(channel | mode << regmap::kEntryModeShift |
                             (last ? regmap::kEntryLast : 0));
    }
    void SingleChannel(std::uint8_t channel, std::uint8_t mode) {
        WriteReg(regmap::kRegControl, 0);
        WriteReg(regmap::kRegScanIndex, 0);
        WriteReg(regmap::kRegScanPosition, 0);
        WriteReg(regmap::kRegScanEntry, Entry(channel, mode, true));
        WriteReg(regmap::kRegControl, regmap::kCtlSoft);
    }
    // A scan list first..last, left in the software-conversion state when `soft`.
    void ScanList(std::uint8_t first, std::uint8_t last, std::uint8_t mode, bool soft = false) {
        WriteReg(regmap::kRegControl, 0);
        for (unsigned ch = first; ch <= last; ++ch) {
            WriteReg(regmap::kRegScanIndex, std::uint16_t(ch - first));
            WriteReg(regmap::kRegScanEntry, Entry(ch, mode, ch == last));
        }
        WriteReg(regmap::kRegScanPosition, 0);
        if (soft) WriteReg(regmap::kRegControl, regmap::kCtlSoft);
    }
    // One software conversion, waited for and read.
    std::uint16_t Convert() {
        Start();
        EXPECT_TRUE(WaitStatus(regmap::kStatusNotEmpty, regmap::kStatusNotEmpty)) << m->Dump();
        return Fifo();
    }
    void Divider(std::uint32_t divider) {
        WriteReg(regmap::kRegDividerLow, std::uint16_t(divider & 0xFFFF));
        WriteReg(regmap::kRegDividerHigh, std::uint16_t(divider >> 16));
    }
    void Counter(std::uint32_t count) {
        WriteReg(regmap::kRegCounterLow, std::uint16_t(count & 0xFFFF));
        WriteReg(regmap::kRegCounterHigh, std::uint16_t(count >> 16));
    }
    std::uint32_t ReadCounter() {
        return ReadReg(regmap::kRegCounterLow) | std::uint32_t(ReadReg(regmap::kRegCounterHigh))
                                                     << 16;
    }
    void Thresholds(std::uint16_t set, std::uint16_t clear) {
        WriteReg(regmap::kRegThresholdSet, set);
        WriteReg(regmap::kRegThresholdClear, clear);
    }
};

// The code range 1 gives a voltage (5 V full scale, signed).
inline std::uint16_t Range1Code(double volts) {
    return static_cast<std::uint16_t>(std::lround(volts / (5.0 / 32767)) & 0xFFFF);
}

} // namespace qm70::sim::test
