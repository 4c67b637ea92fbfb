// The QM70 board library: port map and register protocol, identification,
// reset and polled conversion, the channel scan list and input range, and the
// pacer, FIFO threshold, sample counter and interrupt line registers.
//
// Every board access is a 16-bit port transfer. Registers are reached only
// through WriteReg and ReadReg, and no register value is kept here: a bit
// change reads the register back from the board first.
//
// Each call below says what it costs in bus accesses (port transfers of
// about a microsecond each on the ISA bus, and exactly 1 us each on the
// simulated board's stepped clock). A register access waits for the busy
// bit: WriteReg is 2 writes and status reads until the bit is clear, ReadReg
// 1 write, those status reads and 1 read. The simulated board answers busy
// once, then clear: 4 accesses each, written "4" below; on a real board the
// status reads may be more. None of the calls checks its arguments unless it
// says so; a status wait that lasts over StatusWaitLimitUs ends the program
// ("QM70 not answering: ...", exit code 2, the clean-up step of SetExitProc
// run first).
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

// Sets the five port numbers from the board's base address (QM70Base, the
// jumpered 0x220, or another multiple of 16). Call it first. No bus access.
void SetBaseAddress(std::uint16_t base);
// Writes `value` to board register `reg` (0x000..0x7FFF; the register index
// of qm70-sdk(7)): the data word first, then the register number with
// WriteFlag, then waits until the busy bit is clear. 4 bus accesses.
void WriteReg(std::uint16_t reg, std::uint16_t value);
// Reads board register `reg` (0x000..0x7FFF): the register number, the wait
// for the busy bit, then the data word, returned. 4 bus accesses.
std::uint16_t ReadReg(std::uint16_t reg);
// Whether the identification port answers BoardId. 1 bus access.
bool BoardPresent();
// Ends the program with "Could not find QM70... aborting program" on
// standard output and exit code 2 unless BoardPresent. 1 bus access.
void RequireBoard();
// Resets the board (0xFFFF, then 0x0000 to ResetPort): every register to its
// power-on value, the FIFO empty. Give it time to settle before the next
// access (the suite's programs wait 500 or 2000 ms). 2 bus accesses.
void ResetBoard();
// Aborts a record of the sample counter that is waiting or running and a
// single conversion in flight: 0 to register 0x412. A free-running pacer
// keeps running (StopPaced stops it). 4 bus accesses.
void StopBoard();
// Starts one conversion (a write to FifoPort) in the single-conversion state
// (SetSingleChannel), waits until the FIFO holds a word and returns it: the
// raw code, 0..65535 (ToSigned reads it signed). 3 bus accesses or more: the
// status reads last the conversion's time, about 1.75 us (2 status reads on
// the simulated board, 4 accesses in all).
std::uint16_t ReadPolledSample();
// Whether the status word's FifoNotEmptyMask bit is set. 1 bus access.
bool FifoNotEmpty();
// Whether the status word's FifoThresholdMask bit is set: the FIFO holds at
// least the first value of SetFifoThresholds (the flag clears when it holds
// no more than the second). 1 bus access.
bool FifoThresholdReached();
// Reads FIFO words until the FIFO is empty, the words thrown away; a running
// pacer must be stopped first (StopPaced), or the call ends the program after
// a second. 2 bus accesses a word, and 1 more.
void FlushFifo();

// ---- Scan list and input range ---------------------------------------------

// A scan-list entry: channel in bits 0-7, input mode in bits 8-14, the
// last-entry flag 0x8000.
using ScanEntry = std::uint16_t;

// Input modes, for the `mode` arguments below.
constexpr std::uint8_t Normal = 0;
constexpr std::uint8_t Reverse = 8; // the differential input negated
constexpr std::uint8_t Reference = 16;
constexpr std::uint8_t Ground = 24;
// "(Normal) ", "(Reverse)", "(Reference)", "(Ground)"; "(Unknown)" for any
// other code. No bus access.
const char* InputModeText(std::uint8_t mode);

// Set by ReadRange: the range register's code (1, 2 or 3), the volts of one
// code step (0 until ReadRange, and for a code other than 1..3), and whether
// codes are two's complement (true but for range 3).
extern std::uint16_t RangeCode;
extern double VoltsPerCode;
extern bool SignedData;

// A one-entry scan list of `channel` (0..15 single-ended, 0..7 differential;
// the low 8 bits are kept) in `mode`, and the single-conversion state
// (control register 0x10), where each ReadPolledSample converts it: 0 to
// 0x424, 0 to 0x420, 0 to 0x422, the entry to 0x421, 0x10 to 0x424.
// 20 bus accesses.
void SetSingleChannel(std::uint8_t channel, std::uint8_t mode);
// In the single-conversion state, points entry 0 at another channel and mode
// (0 to 0x420, the entry to 0x421). 8 bus accesses.
void SelectChannel(std::uint8_t channel, std::uint8_t mode);
// The scan list for paced acquisition: channels first..last in rising order,
// one entry each, all in `mode`, the last flagged; stops the pacer (0 to
// 0x424) first and starts nothing. With first > last the list is empty.
// 8 + 8 per channel bus accesses.
void SetScanList(std::uint16_t first, std::uint16_t last, std::uint8_t mode);
// Reads the range register (0x2D) into RangeCode and sets VoltsPerCode and
// SignedData from it: 1 is -5..+5 V signed (5/32767 V a code), 2 is
// -2.5..+2.5 V signed (2.5/32767), 3 is 0..+5 V unsigned (5/65535); any other
// code keeps VoltsPerCode as it was. 4 bus accesses.
void ReadRange();
// The input configuration jumper (register 0x31): nonzero for single-ended
// inputs (channels 0..15), 0 for differential (channels 0..7). 4 bus accesses.
std::uint16_t ReadInputConfig();
// A raw code 0..65535 read as two's complement: 32768..65535 become
// -32768..-1, the rest stay. Apply it when SignedData is true. No bus access.
std::int32_t ToSigned(std::int32_t code);
// The range and configuration as the console programs show them, e.g.
// "-5 .. +5  (W4 up W5 up) Single ended", from a RangeCode and the word of
// ReadInputConfig. At most 255 characters. No bus access.
Text RangeText(std::uint16_t code, std::uint16_t config);

// ---- Paced acquisition -----------------------------------------------------

constexpr double TimeBase = 50000000.0; // Hz

// Programs the pacer's divider (registers 0x42A and 0x42B) for `rate`
// conversions a second: 50 MHz / rate, rounded, within 1..0x7FFFFFFF (the
// board converts at most 570000 a second; the suite's programs take
// 1000..570000). One conversion of the scan list's next entry per period: a
// scan of N channels takes N periods. 8 bus accesses.
void SetConversionRate(double rate);
// The same for `interval` seconds from one conversion to the next.
// 8 bus accesses.
void SetConversionInterval(double interval);
// Starts paced conversion of the scan list into the FIFO: the control
// register (0x424) read, bits 0x21 set, written back. 8 bus accesses.
void StartPaced();
// Stops it: bits 0x21 of the control register cleared the same way, the
// other bits kept. 8 bus accesses.
void StopPaced();
// The FIFO threshold: the flag (and the interrupt) come on when the FIFO
// holds `first` words (register 0x27) and go off when it holds no more than
// `second` (0x28); the suite's programs use one block's words and one less.
// 1..65535 each. 8 bus accesses.
void SetFifoThresholds(std::uint16_t first, std::uint16_t second);
// The sample counter (registers 0x425 and 0x426): the board counts it down
// as samples arrive. 8 bus accesses.
void SetSampleCount(std::int32_t count);
// Whether the sample counter has reached 0 (both halves read). 8 bus accesses.
bool SampleCountDone();
// The number of words the FIFO holds (register 0x26), 0..65535. 4 bus accesses.
std::uint16_t ReadFifoCount();
// Selects the interrupt line the board raises when the FIFO reaches its
// threshold: `line` (2..15; the PC's free ones are 2, 3, 4, 5, 7, 9, 10, 11,
// 12 and 15) to register 0x414, then line + 0x50 (the enable bits). The
// program still installs its handler and unmasks the line at the interrupt
// controllers (qm70-sdk(7), INTERRUPTS). 8 bus accesses.
void SetInterruptLine(std::uint8_t line);

// The divider that SetConversionRate/SetConversionInterval program for a
// quotient of time-base periods, kept within 1..0x7FFFFFFF: a quotient of 0,
// below or undefined gives the slowest, 0x7FFFFFFF. No bus access.
std::int32_t DividerOf(double periods);
