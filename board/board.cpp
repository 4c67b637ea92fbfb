#include "board/board.h"

#include <cmath>

#include "platform/bus/bus.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

std::uint16_t FifoPort = 0;
std::uint16_t CommandPort = 0;
std::uint16_t DataPort = 0;
std::uint16_t IdPort = 0;
std::uint16_t ResetPort = 0;

std::uint16_t RangeCode = 0;
double VoltsPerCode = 0.0;
bool SignedData = true;

// ---- Register access and board detection -----------------------------------

// A board that stops answering would leave a status wait spinning for ever;
// the program ends instead, with its clean-up step run (intmode's handler goes).
[[noreturn]] static void BoardNotAnswering(const char* what) {
    WriteStr("QM70 not answering: ");
    WriteStr(what);
    WriteStr("... aborting program");
    WriteLn();
    RunExitProc();
    Halt(2);
}

// Status polls between two looks at the clock: the clock is only consulted
// once a wait has already lasted far longer than any normal access.
static constexpr unsigned PollsPerClockCheck = 64;

// Reads the status word until (status & mask) == want.
static void WaitForStatus(std::uint16_t mask, std::uint16_t want, const char* what) {
    unsigned polls = 0;
    std::uint64_t start = 0;
    while ((PortIn16(CommandPort) & mask) != want) {
        if (++polls % PollsPerClockCheck != 0) continue;
        std::uint64_t now = MachineMicros();
        if (polls == PollsPerClockCheck)
            start = now;
        else if (now - start > StatusWaitLimitUs)
            BoardNotAnswering(what);
    }
}

void SetBaseAddress(std::uint16_t base) {
    FifoPort = base;
    CommandPort = base + 2;
    DataPort = base + 4;
    IdPort = base + 6;
    ResetPort = base + 14;
}

void WriteReg(std::uint16_t reg, std::uint16_t value) {
    // The data word goes out before the command word, so the board has the
    // value when the write starts.
    PortOut16(DataPort, value);
    PortOut16(CommandPort, reg | WriteFlag);
    WaitForStatus(BusyMask, 0, "busy bit stuck for over a second");
}

std::uint16_t ReadReg(std::uint16_t reg) {
    PortOut16(CommandPort, reg & ~WriteFlag);
    WaitForStatus(BusyMask, 0, "busy bit stuck for over a second");
    return PortIn16(DataPort);
}

bool BoardPresent() {
    return PortIn16(IdPort) == BoardId;
}

void RequireBoard() {
    if (BoardPresent()) return;
    WriteStr("Could not find QM70... aborting program");
    WriteLn();
    Halt(2);
}

void ResetBoard() {
    PortOut16(ResetPort, 0xFFFF);
    PortOut16(ResetPort, 0x0000);
}

void StopBoard() {
    WriteReg(0x412, 0);
}

std::uint16_t ReadPolledSample() {
    PortOut16(FifoPort, 0);
    WaitForStatus(FifoNotEmptyMask, FifoNotEmptyMask, "no conversion result for over a second");
    return PortIn16(FifoPort);
}

bool FifoNotEmpty() {
    return (PortIn16(CommandPort) & FifoNotEmptyMask) != 0;
}

bool FifoThresholdReached() {
    return (PortIn16(CommandPort) & FifoThresholdMask) != 0;
}

void FlushFifo() {
    // A FIFO that a running pacer keeps filling never empties; it may take at
    // most as long as a status wait.
    std::uint64_t start = MachineMicros();
    unsigned words = 0;
    while (FifoNotEmpty()) {
        PortIn16(FifoPort);
        if (++words % 65536 == 0 && MachineMicros() - start > StatusWaitLimitUs)
            BoardNotAnswering("FIFO still not empty after a second of flushing");
    }
}

// ---- Scan list and input range ---------------------------------------------

const char* InputModeText(std::uint8_t mode) {
    switch (mode) {
    case Normal:
        return "(Normal) ";
    case Reverse:
        return "(Reverse)";
    case Reference:
        return "(Reference)";
    case Ground:
        return "(Ground)";
    default:
        return "(Unknown)";
    }
}

static ScanEntry MakeEntry(std::uint16_t channel, std::uint8_t high) {
    return static_cast<ScanEntry>((channel & 0xFF) | (high << 8));
}

void SetSingleChannel(std::uint8_t channel, std::uint8_t mode) {
    WriteReg(0x424, 0);
    WriteReg(0x420, 0);
    WriteReg(0x422, 0);
    WriteReg(0x421, MakeEntry(channel, mode | 0x80));
    WriteReg(0x424, 0x10);
}

void SelectChannel(std::uint8_t channel, std::uint8_t mode) {
    WriteReg(0x420, 0);
    WriteReg(0x421, MakeEntry(channel, mode | 0x80));
}

void SetScanList(std::uint16_t first, std::uint16_t last, std::uint8_t mode) {
    WriteReg(0x424, 0);
    std::uint16_t index = 0;
    if (first <= last) {
        for (std::uint32_t channel = first; channel <= last; ++channel) {
            std::uint8_t high = channel == last ? (mode | 0x80) : mode;
            WriteReg(0x420, index);
            WriteReg(0x421, MakeEntry(static_cast<std::uint16_t>(channel), high));
            ++index;
        }
    }
    WriteReg(0x422, 0);
}

void ReadRange() {
    RangeCode = ReadReg(0x2D);
    SignedData = true;
    switch (RangeCode) {
    case 1:
        VoltsPerCode = 5.0 / 32767.0;
        break;
    case 2:
        VoltsPerCode = 2.5 / 32767.0;
        break;
    case 3:
        VoltsPerCode = 5.0 / 65535.0;
        SignedData = false;
        break;
    default:
        break;
    }
}

std::uint16_t ReadInputConfig() {
    return ReadReg(0x31);
}

// Without a branch: a signal around 0 V crosses 32767 at random, and a
// mispredicted branch per sample costs more than the conversion.
std::int32_t ToSigned(std::int32_t code) {
    return code - 65536 * std::int32_t(code > 32767);
}

Text RangeText(std::uint16_t code, std::uint16_t config) {
    Text text = MakeText("");
    switch (code) {
    case 1:
        Append(text, "-5 .. +5  (W4 up W5 up)");
        break;
    case 2:
        Append(text, "-2.5 .. +2.5 (W4 down W5 up)");
        break;
    case 3:
        Append(text, "0 .. +5 (W4 down W5 down)");
        break;
    default:
        // No jumper setting gives this code: say so rather than guess a range.
        Append(text, "undefined range (code ");
        AppendInt(text, code);
        Append(text, ")");
        break;
    }
    Append(text, config == 0 ? " Differential" : " Single ended");
    return text;
}

// ---- Paced acquisition -----------------------------------------------------

std::int32_t DividerOf(double periods) {
    // A non-positive or undefined quotient asks for no conversions at all:
    // the slowest rate the pacer has is the nearest it can come. A quotient
    // below one period runs the pacer as fast as it goes.
    constexpr std::int32_t Slowest = 0x7FFFFFFF;
    if (!(periods > 0.0)) return Slowest;
    double rounded = periods + 0.5;
    if (rounded >= 2147483648.0) return Slowest;
    std::int32_t divider = static_cast<std::int32_t>(rounded);
    return divider < 1 ? 1 : divider;
}

static void WriteDivider(std::int32_t divider) {
    std::uint32_t bits = static_cast<std::uint32_t>(divider);
    WriteReg(0x42A, static_cast<std::uint16_t>(bits & 0xFFFF));
    WriteReg(0x42B, static_cast<std::uint16_t>(bits >> 16));
}

void SetConversionRate(double rate) {
    WriteDivider(DividerOf(TimeBase / rate));
}

void SetConversionInterval(double interval) {
    WriteDivider(DividerOf(interval * TimeBase));
}

void StartPaced() {
    std::uint16_t v = ReadReg(0x424);
    WriteReg(0x424, v | 0x21);
}

void StopPaced() {
    std::uint16_t v = ReadReg(0x424);
    WriteReg(0x424, v & 0xFFDE);
}

void SetFifoThresholds(std::uint16_t first, std::uint16_t second) {
    WriteReg(0x27, first);
    WriteReg(0x28, second);
}

void SetSampleCount(std::int32_t count) {
    std::uint32_t bits = static_cast<std::uint32_t>(count);
    WriteReg(0x425, static_cast<std::uint16_t>(bits & 0xFFFF));
    WriteReg(0x426, static_cast<std::uint16_t>(bits >> 16));
}

bool SampleCountDone() {
    std::uint16_t low = ReadReg(0x425);
    std::uint16_t high = ReadReg(0x426);
    return (low | high) == 0;
}

std::uint16_t ReadFifoCount() {
    return ReadReg(0x26);
}

void SetInterruptLine(std::uint8_t line) {
    WriteReg(0x414, line);
    WriteReg(0x414, static_cast<std::uint8_t>(line | 0x50));
}
