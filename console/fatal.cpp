#include "console/fatal.h"

#include "board/board.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

void FatalError(const char* message) {
    // Before SetBaseAddress the ports would address system devices: the
    // command-line errors come then and touch no port at all.
    if (CommandPort != 0) {
        StopPaced();
        WriteReg(0x424, 0); // the whole control register, not only the pacer bits
        StopBoard();
    }
    RunExitProc();
    WriteChar(7);
    WriteStr(message);
    WriteLn();
    Halt(2);
}
