// The QM70's register map: what a program finds behind the board's ports.
// Its ports and status bits, every register with its number, name and
// access, the control register's and the interrupt line register's bits, the
// fields of a scan entry and the pacer's time base, as constants and one
// table. What the board then does with them is the simulated board's
// (platform/sim/qm70.h); the programs' board library writes the same numbers
// plainly, and a test holds them to this table.
//
// Depends on nothing: constants and a constexpr table only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm70::regmap {

// ---- ports ------------------------------------------------------------------

// Offsets from the board's base address; every access is a 16-bit word.
inline constexpr std::uint16_t kDefaultBase = 0x220;
inline constexpr std::uint16_t kPortSpan = 16;   // the board answers at base .. base + 15
inline constexpr std::uint16_t kFifoPort = 0;    // read: the oldest word; write: start
inline constexpr std::uint16_t kCommandPort = 2; // read: the status word; write: a command
inline constexpr std::uint16_t kDataPort = 4;    // the value of a register access
inline constexpr std::uint16_t kIdPort = 6;      // read: the identification word
inline constexpr std::uint16_t kResetPort = 14;  // write kResetHold, then kResetRelease

inline constexpr std::uint16_t kBoardId = 0xCAFE;
inline constexpr std::uint16_t kResetHold = 0xFFFF;
inline constexpr std::uint16_t kResetRelease = 0x0000;

// The status word, read from the command port.
inline constexpr std::uint16_t kStatusBusy = 0x8000;      // a register access is in progress
inline constexpr std::uint16_t kStatusNotEmpty = 0x4000;  // the FIFO holds a word
inline constexpr std::uint16_t kStatusThreshold = 0x2000; // the FIFO threshold flag

// A command word, written to the command port: a register number, and with
// kWriteFlag a write of the word last written to the data port, without it a
// read whose answer the data port then gives.
inline constexpr std::uint16_t kWriteFlag = 0x8000;
inline constexpr std::uint16_t kRegisterMask = 0x7FFF;

// ---- registers ------------------------------------------------------------

enum class Access : std::uint8_t {
    kReadOnly,  // a jumper or a count: a write is refused
    kReadWrite, // reads back what was written
};

struct Register {
    std::uint16_t number;
    const char* name;
    Access access;
    bool live; // moves by itself between accesses, so a program may poll it
};

inline constexpr std::uint16_t kRegFifoCount = 0x26;
inline constexpr std::uint16_t kRegThresholdSet = 0x27;
inline constexpr std::uint16_t kRegThresholdClear = 0x28;
inline constexpr std::uint16_t kRegRange = 0x2D;
inline constexpr std::uint16_t kRegConfig = 0x31;
inline constexpr std::uint16_t kRegAbort = 0x412;
inline constexpr std::uint16_t kRegIrqLine = 0x414;
inline constexpr std::uint16_t kRegScanIndex = 0x420;
inline constexpr std::uint16_t kRegScanEntry = 0x421;
inline constexpr std::uint16_t kRegScanPosition = 0x422;
inline constexpr std::uint16_t kRegControl = 0x424;
inline constexpr std::uint16_t kRegCounterLow = 0x425;
inline constexpr std::uint16_t kRegCounterHigh = 0x426;
inline constexpr std::uint16_t kRegDividerLow = 0x42A;
inline constexpr std::uint16_t kRegDividerHigh = 0x42B;

// Every register the board has; any other number is unknown to it.
inline constexpr Register kRegisters[] = {
    {kRegFifoCount, "fifo-count", Access::kReadOnly, true},
    {kRegThresholdSet, "threshold-set", Access::kReadWrite, false},
    {kRegThresholdClear, "threshold-clear", Access::kReadWrite, false},
    {kRegRange, "range", Access::kReadOnly, false},
    {kRegConfig, "config", Access::kReadOnly, false},
    {kRegAbort, "abort", Access::kReadWrite, false},
    {kRegIrqLine, "irq-line", Access::kReadWrite, false},
    {kRegScanIndex, "scan-index", Access::kReadWrite, false},
    {kRegScanEntry, "scan-entry", Access::kReadWrite, false},
    {kRegScanPosition, "scan-position", Access::kReadWrite, false},
    {kRegControl, "control", Access::kReadWrite, false},
    {kRegCounterLow, "counter-low", Access::kReadWrite, true},
    {kRegCounterHigh, "counter-high", Access::kReadWrite, true},
    {kRegDividerLow, "divider-low", Access::kReadWrite, false},
    {kRegDividerHigh, "divider-high", Access::kReadWrite, false},
};

// The register of that number; nullptr for an unknown one.
constexpr const Register* FindRegister(std::uint16_t number) {
    for (const Register& r : kRegisters)
        if (r.number == number) return &r;
    return nullptr;
}

constexpr bool Writable(std::uint16_t number) {
    const Register* r = FindRegister(number);
    return r && r->access == Access::kReadWrite;
}

// The live registers counted in table order: a live register's place among
// them, or -1 for one that is not live.
constexpr int LiveIndex(std::uint16_t number) {
    int index = 0;
    for (const Register& r : kRegisters) {
        if (r.number == number) return r.live ? index : -1;
        if (r.live) ++index;
    }
    return -1;
}

inline constexpr std::size_t kLiveRegisters = [] {
    std::size_t n = 0;
    for (const Register& r : kRegisters)
        n += r.live ? 1 : 0;
    return n;
}();

static_assert(
    [] {
        for (const Register& r : kRegisters)
            if (r.number > kRegisterMask || FindRegister(r.number) != &r) return false;
        return true;
    }(),
    "register numbers fit a command word and are listed once");

// ---- the control register's bits --------------------------------------------

// Bits not named here are stored and read back and do nothing.
inline constexpr std::uint16_t kCtlPacer = 0x001;     // the pacer runs while a paced mode wants it
inline constexpr std::uint16_t kCtlSoft = 0x010;      // a FIFO-port write starts one conversion
inline constexpr std::uint16_t kCtlFree = 0x020;      // free-running paced scan (with kCtlPacer)
inline constexpr std::uint16_t kCtlCount = 0x080;     // a free run stops when the counter is 0
inline constexpr std::uint16_t kCtlLoadStart = 0x100; // a record starts at the counter's load
inline constexpr std::uint16_t kCtlTriggerStart = 0x200; // ... at a trigger after the load

// ---- the interrupt line register's bits ---------------------------------------

inline constexpr std::uint16_t kIrqLineMask = 0x000F; // the line, 0..15
inline constexpr std::uint16_t kIrqEnable = 0x0010;   // the threshold interrupt
inline constexpr std::uint16_t kIrqDrive = 0x0040;    // the board's driver on that line

// ---- scan entries -------------------------------------------------------------

// The scan list's entries, each written through kRegScanEntry at kRegScanIndex.
inline constexpr unsigned kScanEntries = 256;
// An entry: channel in bits 0-7, input mode in bits 8-14, last-entry flag in
// bit 15.
inline constexpr std::uint16_t kEntryChannelMask = 0x00FF;
inline constexpr unsigned kEntryModeShift = 8;
inline constexpr std::uint16_t kEntryModeMask = 0x7F; // after the shift
inline constexpr std::uint16_t kEntryLast = 0x8000;
// The input modes, as the mode field holds them.
inline constexpr std::uint8_t kModeNormal = 0x00;
inline constexpr std::uint8_t kModeReverse = 0x08;   // the differential input negated
inline constexpr std::uint8_t kModeReference = 0x10; // the internal reference
inline constexpr std::uint8_t kModeGround = 0x18;

constexpr unsigned EntryChannel(std::uint16_t entry) {
    return entry & kEntryChannelMask;
}
constexpr std::uint8_t EntryMode(std::uint16_t entry) {
    return static_cast<std::uint8_t>((entry >> kEntryModeShift) & kEntryModeMask);
}

// ---- time base ------------------------------------------------------------------

// The pacer's 50 MHz time base: a divider of N converts every N x 20 ns.
inline constexpr std::int64_t kTimeBaseNs = 20;

} // namespace qm70::regmap
