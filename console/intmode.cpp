// intmode: the same blocks and report as fifomode, but the board's interrupt
// on the line given on the command line says when a block is waiting.
#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "console/interrupts.h"
#include "platform/bus/bus.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

void ReadCommandLine() {
    ReadConversionRate();
    ReadInterruptLine();
}

int main(int argc, char** argv) {
    StartProgram("intmode", argc, argv);
    ReadCommandLine();
    FindBoard();
    ReadBoardConfiguration();
    ClrScr();
    WriteStr("QM70 Int ");
    WriteInt(InterruptNumber, 0);
    WriteStr(" mode: ");
    WriteHeaderTail();
    SetBlockShape();
    StopPaced();
    StopBoard();
    FlushFifo();
    ProgramBlockAcquisition();
    SetInterruptLine(InterruptNumber);
    if (InterruptNumber == 2) MasterMaskAtStart = PortIn8(0x21);
    MaskIrq(InterruptNumber);
    SavedVector = GetLineVector(InterruptNumber);
    SetLineVector(InterruptNumber, BoardInterruptHandler);
    SetExitProc(RemoveHandler);
    UnmaskIrq(InterruptNumber);
    StartPaced();
    BlockLoop();
    RemoveHandler();
    Halt(1);
}
