#include "console/block.h"

#include <algorithm>

#include "board/board.h"
#include "board/text.h"
#include "console/cmdline.h"
#include "console/fatal.h"
#include "platform/bus/bus.h"
#include "platform/cpu/cpu.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

const char* SignWord = "signed";
bool SingleEnded = false;
std::uint8_t LastChannel = 7;
std::uint8_t ChannelCount = 8;
std::uint16_t BlockWords = 16000;
std::uint16_t BlockBuffer[32000];
ChannelStatistics BlockStatistics[16];

void FindBoard() {
    SetBaseAddress(QM70Base);
    RequireBoard();
    SetSingleChannel(0, Normal);
    for (int i = 0; i < 4; ++i)
        ReadPolledSample();
}

void ReadBoardConfiguration() {
    ReadRange();
    SignWord = SignedData ? "signed" : "unsigned";
    SingleEnded = ReadReg(0x31) != 0;
}

void WriteHeaderTail() {
    WriteStr(RangeText(RangeCode, ReadReg(0x31)).c_str());
    WriteStr(" ");
    WriteStr(SignWord);
    WriteStr(" Rate = ");
    WriteInt(ConversionRate, 0);
    WriteLn();
}

void SetBlockShape() {
    LastChannel = SingleEnded ? 15 : 7;
    ChannelCount = LastChannel + 1;
    BlockWords = ChannelCount * ScansPerBlock;
}

void ProgramBlockAcquisition() {
    SetFifoThresholds(BlockWords, BlockWords - 1);
    SetScanList(0, LastChannel, Normal);
    SetConversionRate(ConversionRate);
}

void AcquireBlock() {
    // A flag already set means a whole block was complete before the wait
    // began: the previous pass took longer than one block period.
    if (FifoThresholdReached()) FatalError("FIFO full before I got there...");
    WaitForBlock();
    // One burst, no status test between words: the threshold says that at
    // least a whole block is waiting.
    for (std::uint16_t i = 0; i < BlockWords; ++i)
        BlockBuffer[i] = PortIn16(FifoPort);
    BlockTaken();
}

// The block's statistics for scans of `Channels` words: each statistic of all
// the channels side by side, so that the vector unit takes a whole scan in a
// few steps. The extremes and the 32-bit sum do not depend on the order in
// which the samples come: the same figures as sample by sample.
template <int Channels> static void TakeScans() {
    std::int32_t minimum[Channels], maximum[Channels], sum[Channels];
    for (int channel = 0; channel < Channels; ++channel) {
        minimum[channel] = StartMinimum;
        maximum[channel] = StartMaximum;
        sum[channel] = 0;
    }
    const bool signedData = SignedData;
    const std::uint16_t* word = BlockBuffer;
    for (std::uint16_t scan = 0; scan < ScansPerBlock; ++scan, word += Channels) {
        for (int channel = 0; channel < Channels; ++channel) {
            std::int32_t sample = word[channel];
            sample = signedData ? ToSigned(sample) : sample;
            maximum[channel] = std::max(maximum[channel], sample);
            minimum[channel] = std::min(minimum[channel], sample);
            sum[channel] += sample;
        }
    }
    for (int channel = 0; channel < Channels; ++channel)
        BlockStatistics[channel] = {minimum[channel], maximum[channel], sum[channel]};
}

void ReportBlock() {
    WriteLn();
    GotoXY(1, 3);
    // A block's scans are 16 words or 8 (SetBlockShape).
    if (ChannelCount == 16)
        TakeScans<16>();
    else
        TakeScans<8>();
    for (std::uint8_t channel = 0; channel <= LastChannel; ++channel)
        ReportChannel(BlockStatistics[channel], ScansPerBlock, Normal, channel);
    WriteLn();
}

static double BlockRate() {
    return ConversionRate;
}

void BlockLoop() {
    DeclareStatistics(ChannelCount, 1, BlockRate);
    while (!KeyPressed()) {
        AcquireBlock();
        ReportBlock();
    }
}

std::uint64_t BlockWaitLimitUs() {
    std::uint64_t periodUs = std::uint64_t(BlockWords) * 1000000u / std::uint64_t(ConversionRate);
    return 4 * periodUs + 1000000u;
}

void StartBlockWait(BlockWait& wait) {
    wait.Start = MachineMicros();
    wait.Limit = BlockWaitLimitUs();
    wait.Tests = 0;
}

// Tests between two looks at the clock: the wait stays a tight loop.
static constexpr unsigned TestsPerClockCheck = 64;

void HaltInBlockWait(BlockWait& wait, const volatile std::uint8_t& flag) {
    HaltUntilInterrupt(flag, wait.Start + wait.Limit + 1);
    wait.Tests = TestsPerClockCheck - 1;
}

void CheckBlockWait(BlockWait& wait, const char* what) {
    if (++wait.Tests % TestsPerClockCheck != 0) return;
    if (MachineMicros() - wait.Start <= wait.Limit) return;
    // By now a running pacer has filled a block several times over; a FIFO
    // that stopped short of one is full at its size, and no flag or interrupt
    // can ever come.
    std::uint16_t held = ReadReg(0x26);
    if (held > 0 && held < BlockWords) {
        Text message = MakeText("The QM70's FIFO holds only ");
        AppendInt(message, held);
        Append(message, " words, less than one block of ");
        AppendInt(message, BlockWords);
        FatalError(message.c_str());
    }
    Text message = MakeText("No block from the QM70 within ");
    AppendInt(message, static_cast<std::int32_t>(wait.Limit / 1000));
    Append(message, " ms: ");
    Append(message, what);
    FatalError(message.c_str());
}
