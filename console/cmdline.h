// The command line of fifomode (a conversion rate) and intmode (a rate and
// an interrupt line). Each program's ReadCommandLine runs the steps it takes.
#pragma once

#include <cstdint>

extern std::int32_t ConversionRate;  // 1000..570000 once read
extern std::uint8_t InterruptNumber; // intmode: 2, 3, 4, 5, 7, 9, 10, 11, 12 or 15 once read

constexpr std::int32_t SlowestRate = 1000;
constexpr std::int32_t FastestRate = 570000;

void ReadConversionRate(); // argument 1
void ReadInterruptLine();  // argument 2
void ReadCommandLine();    // defined by each program
