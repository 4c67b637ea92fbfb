// The QM70 board library: port map and register protocol, identification,
// reset and polled conversion, the channel scan list and input range, and the
// pacer, FIFO threshold, sample counter and interrupt line registers.
//
// Every board access is a 16-bit port transfer. Registers are reached only
// through WriteReg and ReadReg, and no register value is kept here: a bit
// change reads the register back from the board first.
#pragma once

#include <cstdint>

#include "board/text.h"

// ---- Ports and status word ------------------------------------------------

// Set once by SetBaseAddress; zero until then.
extern std::uint16_t FifoPort;    // base + 0: read the oldest FIFO word; write starts a conversion
extern std::uint16_t CommandPort; // base + 2: read the status word; write a register number
extern std::uint16_t DataPort;    // base + 4: register value
extern std::uint16_t IdPort;      // base + 6: identification word
extern std::uint16_t ResetPort;   // base + 14: 0xFFFF then 0x0000 resets the board

constexpr std::uint16_t BusyMask = 0x8000;          // the board is still carrying out an access
constexpr std::uint16_t FifoNotEmptyMask = 0x4000;  // the FIFO holds at least one word
constexpr std::uint16_t FifoThresholdMask = 0x2000; // the FIFO reached its programmed level
constexpr std::uint16_t WriteFlag = 0x8000;         // ORed into a register number: a write
constexpr std::uint16_t BoardId = 0xCAFE;
constexpr std::uint16_t QM70Base = 0x220;

// How long a status wait may last before the board counts as not answering:
// far above any access or conversion time (microseconds of machine time).
constexpr std::uint32_t StatusWaitLimitUs = 1000000;

void SetBaseAddress(std::uint16_t base);
void WriteReg(std::uint16_t reg, std::uint16_t value);
std::uint16_t ReadReg(std::uint16_t reg);
bool BoardPresent();
void RequireBoard();
void ResetBoard();
void StopBoard();
std::uint16_t ReadPolledSample();
bool FifoNotEmpty();
bool FifoThresholdReached();
void FlushFifo();

// ---- Scan list and input range ---------------------------------------------

using ScanEntry = std::uint16_t;

constexpr std::uint8_t Normal = 0;
constexpr std::uint8_t Reverse = 8;
constexpr std::uint8_t Reference = 16;
constexpr std::uint8_t Ground = 24;
const char* InputModeText(std::uint8_t mode); // "(Normal) ", "(Reverse)", ...

extern std::uint16_t RangeCode;
extern double VoltsPerCode;
extern bool SignedData;

void SetSingleChannel(std::uint8_t channel, std::uint8_t mode);
void SelectChannel(std::uint8_t channel, std::uint8_t mode);
void SetScanList(std::uint16_t first, std::uint16_t last, std::uint8_t mode);
void ReadRange();
std::int32_t ToSigned(std::int32_t code);
Text RangeText(std::uint16_t code, std::uint16_t config);

// ---- Paced acquisition -----------------------------------------------------

constexpr double TimeBase = 50000000.0; // Hz

void SetConversionRate(double rate);
void SetConversionInterval(double interval);
void StartPaced();
void StopPaced();
void SetFifoThresholds(std::uint16_t first, std::uint16_t second);
void SetSampleCount(std::int32_t count);
bool SampleCountDone();
void SetInterruptLine(std::uint8_t line);

// The divider that SetConversionRate/SetConversionInterval program for a
// quotient of time-base periods, kept within 1..0x7FFFFFFF.
std::int32_t DividerOf(double periods);
