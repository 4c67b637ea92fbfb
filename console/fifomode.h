// fifomode's start of its paced blocks (fifomode_blocks.cpp, with its hooks
// of block.h), shared with the benchmarks.
#pragma once

// LastChannel, ChannelCount and BlockWords; the board, its FIFO and its pacer
// stopped, in that order; the thresholds, the scan list and the divider for
// one block; the pacer started.
void StartFifoBlocks();
