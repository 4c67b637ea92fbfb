// qm70-irqlog: the logger (../logger) driven by the board's interrupt instead
// of the FIFO threshold flag. The board raises interrupt line LINE when a
// block is waiting; a handler on the line's vector sets a flag and sends the
// end-of-interrupt, and the main flow sleeps (HaltUntilInterrupt) until the
// flag is set, then reads the block. One CSV line per block and channel:
//
//   block,channel,mean_code,mean_volts,peak_to_peak_volts
//
// What an interrupt program must do on the PC, in order (qm70-sdk(7),
// INTERRUPTS): select the line on the board, mask the line at its 8259,
// keep the old vector and put the handler in, unmask (for lines 8..15 also
// input 2 of the first controller, through which the second reaches the
// processor), start the pacer; at every end mask the line and put the old
// vector back, which SetExitProc makes happen on Ctrl-Break and on signals
// too. Not on real ports: a Linux program cannot take the board's interrupt
// (QM70_BUS=ioport refuses it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "platform/bus/bus.h"
#include "platform/cpu/cpu.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

static const char Usage[] =
    "Usage: qm70-irqlog FIRST LAST RATE BLOCKS LINE [SCANS]\n"
    "Logs BLOCKS blocks of SCANS scans (default 1000) of channels FIRST..LAST of\n"
    "the QM70 at 0x220, paced at RATE conversions per second, each block announced\n"
    "by the board's interrupt on LINE (2, 3, 4, 5, 7, 9, 10, 11, 12 or 15), as CSV\n"
    "lines: block,channel,mean_code,mean_volts,peak_to_peak_volts.\n"
    "Exit codes: 0 done; 2 a bad argument, no board, a FIFO overrun, no interrupt;\n"
    "255 Ctrl-Break.\n";
static const char Version[] = "qm70-irqlog 1.0 (an example of the QM70 SDK)\n";

static constexpr std::int32_t MaxWords = 32000;
static std::uint16_t Block[MaxWords];

struct Channel {
    std::int32_t Minimum, Maximum, Sum;
};
static Channel Channels[16];

static int First, Last, Blocks, Scans;
static double Rate;
static std::uint8_t Line;

// Set by the handler, cleared by the main flow: a byte the compiler must read
// from memory at every test.
static volatile std::uint8_t BlockReady = 0;
static InterruptHandler SavedVector = nullptr;
static bool Installed = false;

// Lines 0..7 are the first controller's (vectors 0x08..0x0F), lines 8..15
// the second's (vectors 0x70..0x77).
static std::uint8_t VectorOf(std::uint8_t line) {
    return line < 8 ? std::uint8_t(line + 0x08) : std::uint8_t(line - 8 + 0x70);
}

// Entered through the vector with interrupts off. The second controller's
// lines need an end-of-interrupt at both, the second's first.
static void BoardInterrupt() {
    BlockReady = 1;
    if (Line > 7) PortOut8(0xA0, 0x20);
    PortOut8(0x20, 0x20);
}

// Read-modify-write of the mask ports with interrupts off: the other lines'
// bits stay.
static void Mask() {
    ClearInterruptFlag();
    if (Line > 7)
        PortOut8(0xA1, std::uint8_t(PortIn8(0xA1) | 1u << (Line - 8)));
    else
        PortOut8(0x21, std::uint8_t(PortIn8(0x21) | 1u << Line));
    SetInterruptFlag();
}

static void Unmask() {
    ClearInterruptFlag();
    if (Line > 7) {
        PortOut8(0x21, std::uint8_t(PortIn8(0x21) & ~(1u << 2)));
        PortOut8(0xA1, std::uint8_t(PortIn8(0xA1) & ~(1u << (Line - 8))));
    } else {
        PortOut8(0x21, std::uint8_t(PortIn8(0x21) & ~(1u << Line)));
    }
    SetInterruptFlag();
}

// The clean-up step: every end after the handler went in takes it out.
static void RemoveHandler() {
    if (!Installed) return;
    Installed = false;
    Mask();
    SetIntVec(VectorOf(Line), SavedVector);
}

[[noreturn]] static void Refuse(const char* message) {
    StopPaced();
    RunExitProc();
    std::fprintf(stderr, "qm70-irqlog: %s\n", message);
    Halt(2);
}

static long Argument(int index, long low, long high, long fallback) {
    const char* text = ParamStr(index);
    if (*text == '\0') {
        if (fallback >= 0) return fallback;
        std::fputs(Usage, stderr);
        Halt(2);
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "qm70-irqlog: argument %d must be %ld..%ld\n", index, low, high);
        Halt(2);
    }
    return value;
}

static void WriteLine(int block, int channel, const Channel& c) {
    std::int32_t mean = c.Sum / Scans;
    char line[128];
    std::snprintf(line, sizeof line, "%d,%d,%d,%.5f,%.5f", block, channel, int(mean),
                  mean * VoltsPerCode, (c.Maximum - c.Minimum) * VoltsPerCode);
    WriteStr(line);
    WriteLn();
}

// Sleeps until the handler has set the flag; a block that does not come
// within four block periods and a second ends the program.
static void WaitForBlock(std::uint16_t words) {
    const std::uint64_t limit =
        MachineMicros() + 1000000u + std::uint64_t(words) * 4000000u / std::uint64_t(Rate);
    while (BlockReady == 0) {
        if (MachineMicros() >= limit) Refuse("no interrupt came from the board");
        HaltUntilInterrupt(BlockReady, limit);
    }
    BlockReady = 0;
}

int main(int argc, char** argv) {
    StartProgram("qm70-irqlog", Usage, Version, argc, argv);
    SetBaseAddress(QM70Base);
    RequireBoard();
    ResetBoard();
    ReadRange();
    const int lastChannel = ReadInputConfig() != 0 ? 15 : 7;
    First = int(Argument(1, 0, lastChannel, -1));
    Last = int(Argument(2, First, lastChannel, -1));
    Rate = double(Argument(3, 1000, 570000, -1));
    Blocks = int(Argument(4, 1, 1000000, -1));
    Line = std::uint8_t(Argument(5, 2, 15, -1));
    if (Line == 6 || Line == 8 || Line == 13 || Line == 14) {
        std::fprintf(stderr, "qm70-irqlog: line %d belongs to the PC (floppy, clock, "
                             "coprocessor, hard disk)\n", int(Line));
        Halt(2);
    }
    const int count = Last - First + 1;
    Scans = int(Argument(6, 1, MaxWords / count, 1000));
    const std::uint16_t words = std::uint16_t(count * Scans);

    StopPaced();
    FlushFifo();
    SetFifoThresholds(words, words - 1);
    SetScanList(First, Last, Normal);
    SetConversionRate(Rate);
    SetInterruptLine(Line);
    // The vector changes only while its line is masked.
    Mask();
    SavedVector = GetIntVec(VectorOf(Line));
    SetIntVec(VectorOf(Line), BoardInterrupt);
    Installed = true;
    SetExitProc(RemoveHandler);
    Unmask();
    WriteStr("block,channel,mean_code,mean_volts,peak_to_peak_volts");
    WriteLn();
    StartPaced();
    for (int block = 1; block <= Blocks; ++block) {
        // The flag already on: the FIFO held a whole block more before this
        // one was taken, the next words may be lost.
        if (block > 1 && FifoThresholdReached()) Refuse("FIFO overrun: the logger fell behind");
        WaitForBlock(words);
        for (std::uint16_t i = 0; i < words; ++i)
            Block[i] = PortIn16(FifoPort);
        // The thresholds are one word apart: the burst's first reads take the
        // FIFO below the clear level while the pacer brings it back, and the
        // board raises its line again for the block just read.
        BlockReady = 0;
        for (int c = 0; c < count; ++c)
            Channels[c] = {65535, -65536, 0};
        for (int i = 0; i < words; ++i) {
            std::int32_t sample = SignedData ? ToSigned(Block[i]) : Block[i];
            Channel& c = Channels[i % count];
            if (sample < c.Minimum) c.Minimum = sample;
            if (sample > c.Maximum) c.Maximum = sample;
            c.Sum += sample;
        }
        for (int c = 0; c < count; ++c)
            WriteLine(block, First + c, Channels[c]);
    }
    StopPaced();
    RunExitProc();
    Halt(0);
}
