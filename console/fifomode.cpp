// fifomode: the pacer converts every channel at the rate given on the command
// line; each block of 2000 scans is taken when the FIFO threshold flag says
// it is waiting, and reported per channel until a key is pressed.
#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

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

int main(int argc, char** argv) {
    StartProgram("fifomode", argc, argv);
    ReadCommandLine();
    FindBoard();
    ResetBoard();
    DelayMs(2000);
    ReadBoardConfiguration();
    ClrScr();
    WriteStr("QM70 Int mode: ");
    WriteHeaderTail();
    SetBlockShape();
    StopBoard();
    FlushFifo();
    StopPaced();
    ProgramBlockAcquisition();
    StartPaced();
    BlockLoop();
    Halt(1);
}
