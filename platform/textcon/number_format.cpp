/*
 * Formats the number in full first, then pads it with blanks on the left.
 */
#include "platform/textcon/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qm70::textcon {
namespace {

constexpr int kWidestField = 255;
constexpr int kMostDecimals = 40;

std::string RightAligned(std::string text, int width) {
    // A negative width counts as 0, and 300 as 255.
    std::size_t field = std::size_t(std::clamp(width, 0, kWidestField));
    if (text.size() < field) text.insert(0, field - text.size(), ' ');
    return text;
}

} // namespace

std::string FormatInt(std::int32_t value, int width) {
    return RightAligned(std::to_string(value), width);
}

std::string FormatReal(double value, int width, int decimals) {
    decimals = std::clamp(decimals, 0, kMostDecimals);
    // The widest finite double has 309 digits before the point.
    char text[320 + kMostDecimals];
    // fabs clears a NaN's sign, which could otherwise print as -nan.
    std::snprintf(text, sizeof text, "%.*f", decimals,
                  std::isnan(value) ? std::fabs(value) : value);
    std::string result = text;
    // With 2 decimals, -0.001 prints as -0.00 and loses its minus; -inf has no such digit either,
    // so isfinite keeps it out.
    if (std::isfinite(value) && result[0] == '-' &&
        result.find_first_of("123456789") == std::string::npos)
        result.erase(0, 1);
    return RightAligned(std::move(result), width);
}

} // namespace qm70::textcon
