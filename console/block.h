// Block acquisition and the channel statistics report that fifomode and
// intmode share: the pacer converts all channels into the FIFO, a block of
// 2000 scans is read in one burst and reported per channel.
#pragma once

#include <cstdint>

#include "console/stats.h"

constexpr std::uint16_t ScansPerBlock = 2000;

extern const char* SignWord;
extern bool SingleEnded;
extern std::uint8_t LastChannel;
extern std::uint8_t ChannelCount;
extern std::uint16_t BlockWords;
extern std::uint16_t BlockBuffer[32000];
extern ChannelStatistics BlockStatistics[16];

// The board found and put into the single-conversion state on channel 0,
// with four polled samples thrown away.
void FindBoard();
// ReadRange, SignWord and SingleEnded.
void ReadBoardConfiguration();
// The header after its program-specific start: range text, sign word, rate, line end.
void WriteHeaderTail();
// LastChannel, ChannelCount and BlockWords from SingleEnded.
void SetBlockShape();
// Thresholds for one block, the scan list over all channels, the rate divider.
void ProgramBlockAcquisition();

// The overrun test, the wait for a block, the burst read.
void AcquireBlock();
// Each program's wait for a block (the threshold flag, or the interrupt).
void WaitForBlock();
// Each program's step once the block is in BlockBuffer.
void BlockTaken();
void ReportBlock();
// AcquireBlock and ReportBlock until a key is pressed.
void BlockLoop();

// How long a block may be awaited before the board counts as silent: a few
// block periods and a margin.
std::uint64_t BlockWaitLimitUs();

// The bound on one wait for a block. The wait's loop calls CheckBlockWait at
// every test; now and then it looks at the clock, and past the limit it ends
// the program through FatalError, `what` naming the sign that never came.
struct BlockWait {
    std::uint64_t Start;
    std::uint64_t Limit;
    unsigned Tests;
};
void StartBlockWait(BlockWait& wait);
void CheckBlockWait(BlockWait& wait, const char* what);
// Halts the processor until an interrupt has been taken (or the wait's
// bound has passed) unless `flag` is already set; the next CheckBlockWait
// then looks at the clock. A wait on a flag that a handler sets costs no
// processor time this way.
void HaltInBlockWait(BlockWait& wait, const volatile std::uint8_t& flag);
