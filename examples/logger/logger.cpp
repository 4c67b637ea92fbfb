// qm70-logger: a logger of the kind a QM70 owner writes. It runs the board's
// pacer over channels FIRST..LAST at RATE conversions per second, takes BLOCKS
// blocks of SCANS scans each from the FIFO when the threshold flag says one is
// waiting, and writes one CSV line per block and channel:
//
//   block,channel,mean_code,mean_volts,peak_to_peak_volts
//
// It uses nothing but the installed suite: the board library and the
// platform's facades, exactly as the suite's own programs do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "platform/bus/bus.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

static const char Usage[] =
    "Usage: qm70-logger FIRST LAST RATE BLOCKS [SCANS]\n"
    "Logs BLOCKS blocks of SCANS scans (default 1000) of channels FIRST..LAST of\n"
    "the QM70 at 0x220, paced at RATE conversions per second, as CSV lines:\n"
    "block,channel,mean_code,mean_volts,peak_to_peak_volts.\n"
    "Exit codes: 0 done; 2 a bad argument, no board, a FIFO overrun, a board that\n"
    "stopped answering; 255 Ctrl-Break.\n";

static const char Version[] = "qm70-logger 1.1 (an example of the QM70 SDK)\n";

static constexpr std::int32_t MaxWords = 32000;
static std::uint16_t Block[MaxWords];

struct Channel {
    std::int32_t Minimum, Maximum, Sum;
};
static Channel Channels[16];

static int First, Last, Blocks, Scans;
static double Rate;

[[noreturn]] static void Refuse(const char* message) {
    StopBoard();
    std::fprintf(stderr, "qm70-logger: %s\n", message);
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
        std::fprintf(stderr, "qm70-logger: argument %d must be %ld..%ld\n", index, low, high);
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

int main(int argc, char** argv) {
    StartProgram("qm70-logger", Usage, Version, argc, argv);
    SetBaseAddress(QM70Base);
    RequireBoard();
    ResetBoard();
    ReadRange();
    const int lastChannel = ReadInputConfig() != 0 ? 15 : 7;
    First = int(Argument(1, 0, lastChannel, -1));
    Last = int(Argument(2, First, lastChannel, -1));
    Rate = double(Argument(3, 1000, 570000, -1));
    Blocks = int(Argument(4, 1, 1000000, -1));
    const int count = Last - First + 1;
    Scans = int(Argument(5, 1, MaxWords / count, 1000));
    const std::uint16_t words = std::uint16_t(count * Scans);

    StopPaced();
    FlushFifo();
    SetFifoThresholds(words, words - 1);
    SetScanList(First, Last, Normal);
    SetConversionRate(Rate);
    WriteStr("block,channel,mean_code,mean_volts,peak_to_peak_volts");
    WriteLn();
    StartPaced();
    for (int block = 1; block <= Blocks; ++block) {
        // A flag already on at the wait's start: the FIFO held a whole block
        // more before this one was taken, the next words may be lost.
        if (block > 1 && FifoThresholdReached()) Refuse("FIFO overrun: the logger fell behind");
        const std::uint64_t limit =
            MachineMicros() + 4000000u + std::uint64_t(words) * 4000000u / std::uint64_t(Rate);
        while (!FifoThresholdReached())
            if (MachineMicros() > limit) Refuse("the board's FIFO threshold flag never came on");
        for (std::uint16_t i = 0; i < words; ++i)
            Block[i] = PortIn16(FifoPort);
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
    Halt(0);
}
