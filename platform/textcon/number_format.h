// The console's number texts. Both are right-aligned in a field of `width`
// characters (at most 255) and written in full when they are longer.
#pragma once

#include <cstdint>
#include <string>

namespace qm70::textcon {

std::string FormatInt(std::int32_t value, int width);
// Fixed point with exactly `decimals` digits (0..40) after the point, rounded
// to nearest. A minus sign only when the printed digits are not all zero, so
// -0.0 and tiny negatives read 0.00000. Not-a-number and infinities read as C
// prints them (nan, inf, -inf).
std::string FormatReal(double value, int width, int decimals);

} // namespace qm70::textcon
