// intmode's interrupt handling: the two interrupt controllers, the line's
// vector, and the handler that tells the main loop a block is waiting.
#pragma once

#include <cstdint>

#include "platform/cpu/cpu.h"

// Set to 1 only by BoardInterruptHandler, cleared only by the main loop.
// Volatile: the main loop's wait must read it from memory at every test.
extern volatile std::uint8_t BlockReady;
extern InterruptHandler SavedVector;
// Port 0x21 as found before line 2 was masked (only read when line 2 is used).
extern std::uint8_t MasterMaskAtStart;
constexpr std::uint8_t EoiCommand = 0x20;

void DisableInterrupts();
void EnableInterrupts();
void MaskIrq(std::uint8_t line);
void UnmaskIrq(std::uint8_t line);
void SendEoi();
void SendEoiCascaded();
std::uint8_t LineVector(std::uint8_t line);
InterruptHandler GetLineVector(std::uint8_t line);
void SetLineVector(std::uint8_t line, InterruptHandler handler);
void BoardInterruptHandler();
// Masks the line, saves its vector, puts BoardInterruptHandler in and unmasks
// the line; from its first step on, every end of the program runs RemoveHandler.
void InstallHandler();
// Masks the line and puts the saved vector back. Each step can be run again
// (a second end arriving during the first one's clean-up does so).
void RemoveHandler();
