// The command line's number conversion: leading blanks, an optional sign,
// then decimal digits or "$" and hexadecimal digits in either case.
#pragma once

#include <cstdint>

// True, with the value, when the whole text is one such number: a decimal
// value must fit in a signed 32-bit integer; a hexadecimal one in 32 bits,
// read as two's complement ("$FFFFFFFF" is -1).
bool ConvertNumber(const char* text, std::int32_t& value);
