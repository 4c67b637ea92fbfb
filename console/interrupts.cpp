#include "console/interrupts.h"

#include "console/block.h"
#include "console/cmdline.h"
#include "platform/bus/bus.h"
#include "platform/runtime/runtime.h"

volatile std::uint8_t BlockReady = 0;
InterruptHandler SavedVector = nullptr;

void DisableInterrupts() {
    ClearInterruptFlag();
}
void EnableInterrupts() {
    SetInterruptFlag();
}

// Every mask change is read-modify-write with interrupts off, so the bits of
// the other lines stay as they were.
void MaskIrq(std::uint8_t line) {
    DisableInterrupts();
    if (line > 7) {
        PortOut8(0xA1, PortIn8(0xA1) | (1 << (line - 8)));
    } else {
        PortOut8(0x21, PortIn8(0x21) | (1 << line));
    }
    EnableInterrupts();
}

void UnmaskIrq(std::uint8_t line) {
    DisableInterrupts();
    if (line > 7) {
        // The second controller reaches the processor through input 2 of the first.
        PortOut8(0x21, PortIn8(0x21) & ~(1 << 2));
        PortOut8(0xA1, PortIn8(0xA1) & ~(1 << (line - 8)));
    } else {
        PortOut8(0x21, PortIn8(0x21) & ~(1 << line));
    }
    EnableInterrupts();
}

void SendEoi() {
    PortOut8(0x20, EoiCommand);
}

void SendEoiCascaded() {
    PortOut8(0xA0, EoiCommand);
    PortOut8(0x20, EoiCommand);
}

std::uint8_t LineVector(std::uint8_t line) {
    return line > 7 ? line + 0x68 : line + 8;
}

InterruptHandler GetLineVector(std::uint8_t line) {
    return GetIntVec(LineVector(line));
}

void SetLineVector(std::uint8_t line, InterruptHandler handler) {
    SetIntVec(LineVector(line), handler);
}

// Entered through the vector with interrupts off; it never touches the board.
void BoardInterruptHandler() {
    BlockReady = 1;
    if (InterruptNumber > 7)
        SendEoiCascaded();
    else
        SendEoi();
}

std::uint8_t MasterMaskAtStart = 0;

// Input 2 of the first controller is also the way of lines 8..15 to the
// processor: masking it for good would silence them (the hard disk among them)
// for the programs that run next. For line 2 the input goes back to the state
// found at start-up instead.
static void RestoreCascadeInput() {
    DisableInterrupts();
    std::uint8_t mask = PortIn8(0x21);
    mask = static_cast<std::uint8_t>((mask & ~(1 << 2)) | (MasterMaskAtStart & (1 << 2)));
    PortOut8(0x21, mask);
    EnableInterrupts();
}

// The clean-up step is in place before anything is changed, so an end that
// lands between any two steps (Ctrl-Break, a signal) finds it; until the vector
// has been read there is no vector to put back.
void InstallHandler() {
    if (InterruptNumber == 2) MasterMaskAtStart = PortIn8(0x21);
    SetExitProc(RemoveHandler);
    MaskIrq(InterruptNumber);
    SavedVector = GetLineVector(InterruptNumber);
    SetLineVector(InterruptNumber, BoardInterruptHandler);
    UnmaskIrq(InterruptNumber);
}

void RemoveHandler() {
    if (InterruptNumber == 2)
        RestoreCascadeInput();
    else
        MaskIrq(InterruptNumber);
    if (SavedVector) SetLineVector(InterruptNumber, SavedVector);
}

// ---- intmode's wait for a block ------------------------------------------

void WaitForBlock() {
    BlockWait wait;
    StartBlockWait(wait);
    while (BlockReady == 0) {
        CheckBlockWait(wait, "no interrupt came from it");
        HaltInBlockWait(wait, BlockReady);
    }
    BlockReady = 0;
}

// The thresholds are one word apart, so the burst's first reads take the FIFO
// below the clear level while the pacer brings it back to the set level: the
// board raises its line again, and the handler flags a block that is the one
// just read. Such a flag is dropped here. A block that really completed during
// the burst would leave the threshold flag set, which the next pass's overrun
// test reports.
void BlockTaken() {
    BlockReady = 0;
}
