// intmode: the same blocks and report as fifomode, but the board's interrupt
// on the line given on the command line says when a block is waiting.
#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "console/fatal.h"
#include "console/interrupts.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

void ReadCommandLine() {
    ReadConversionRate();
    ReadInterruptLine();
}

static const char Usage[] =
    "Usage: intmode [RATE [LINE]]\n"
    "       intmode --help | --version\n"
    "Acquires the same blocks as fifomode and reports them the same way, but the\n"
    "board's interrupt on LINE says when a block is waiting.\n"
    "\n"
    "  RATE       conversions per second, 1000..570000 (default 5000)\n"
    "  LINE       the interrupt line: 2, 3, 4, 5, 7, 9, 10, 11, 12 or 15 (default 5);\n"
    "             6, 8, 13 and 14 belong to the floppy disk, the clock, the\n"
    "             coprocessor and the hard disk\n"
    "Both are decimal digits, or $ and hexadecimal digits ($1388), after an optional\n"
    "+ or -; arguments after LINE are ignored.\n"
    "\n"
    "Exit codes: 1 a key ended the program; 2 a fatal error (no board, a bad RATE\n"
    "or LINE, a FIFO overrun, a FIFO too small for a block, a bad machine setting,\n"
    "a board that stopped answering, a failed write); 255 Ctrl-Break (Ctrl-C);\n"
    "128+N ended by signal N.\n";

int main(int argc, char** argv) {
    StartProgram("intmode", Usage, argc, argv);
    SetErrorProc(FatalError);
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
    InstallHandler();
    StartPaced();
    BlockLoop();
    // InstallHandler also registered RemoveHandler as the exit procedure, so it may run once more
    // after this call. That does no harm: masking the line and writing back the same saved vector
    // give the same result twice. Code 1 tells the caller that a key ended the program.
    RemoveHandler();
    Halt(1);
}
