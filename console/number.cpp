/*
 * Converts one command-line word in a single pass from left to right: blanks, sign, then a
 * hexadecimal or a decimal branch with its own limit. The value is written only on success, so a
 * refused text leaves the caller's variable as it was.
 */
#include "console/number.h"

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ConvertNumber(const char* text, std::int32_t& value) {
    const char* p = text;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';

    std::uint64_t magnitude = 0;
    if (*p == '$') {
        ++p;
        if (HexDigit(*p) < 0) return false;
        for (; HexDigit(*p) >= 0; ++p) {
            magnitude = magnitude * 16 + std::uint64_t(HexDigit(*p));
            if (magnitude > 0xFFFFFFFFu) return false;
        }
        if (*p) return false;
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Wraps modulo 2^32, so "-$FFFFFFFF" gives 1.
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }

    if (*p < '0' || *p > '9') return false;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" is refused. That
    // magnitude is why the negation below is done in 64 bits.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + std::uint64_t(*p - '0');
        if (magnitude > limit) return false;
    }
    if (*p) return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}
