// fifomode: the pacer converts every channel at the rate given on the command
// line; each block of 2000 scans is taken when the FIFO threshold flag says
// it is waiting, and reported per channel until a key is pressed.
#include "console/fifomode.h"
#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "console/fatal.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

static const char Usage[] =
    "Usage: fifomode [RATE]\n"
    "       fifomode --help | --version\n"
    "Runs the QM70's pacer over every channel at RATE conversions per second and\n"
    "reports each block of 2000 scans when the FIFO threshold flag says it is\n"
    "waiting, until a key is pressed.\n"
    "\n"
    "  RATE       conversions per second, 1000..570000 (default 5000): decimal\n"
    "             digits, or $ and hexadecimal digits ($1388), after an optional\n"
    "             + or -; arguments after it are ignored\n"
    "\n"
    "Exit codes: 1 a key ended the program; 2 a fatal error (no board, a bad RATE,\n"
    "a FIFO overrun, a FIFO too small for a block, a bad machine setting, a board\n"
    "that stopped answering, a failed write); 255 Ctrl-Break (Ctrl-C); 128+N ended\n"
    "by signal N.\n";

int main(int argc, char** argv) {
    StartProgram("fifomode", Usage, argc, argv);
    SetErrorProc(FatalError);
    ReadCommandLine();
    FindBoard();
    ResetBoard();
    DelayMs(2000);
    ReadBoardConfiguration();
    ClrScr();
    WriteStr("QM70 Int mode: ");
    WriteHeaderTail();
    StartFifoBlocks();
    BlockLoop();
    Halt(1);
}
