// fifomode's own steps of the block acquisition: its command line, its wait
// for a block (the threshold flag, polled) and the start of its paced blocks.
// The benchmarks take their blocks through these same steps.
#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "console/fifomode.h"

void ReadCommandLine() {
    ReadConversionRate();
}

void WaitForBlock() {
    BlockWait wait;
    StartBlockWait(wait);
    while (!FifoThresholdReached())
        CheckBlockWait(wait, "its FIFO threshold flag never came on");
}

void BlockTaken() {}

void StartFifoBlocks() {
    SetBlockShape();
    StopBoard();
    FlushFifo();
    StopPaced();
    ProgramBlockAcquisition();
    StartPaced();
}
