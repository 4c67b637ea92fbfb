/*
 * Builds texts in fixed storage by appending at the terminator, which must already be there.
 */
#include "board/text.h"

#include <cstdio>
#include <cstring>

Text MakeText(const char* s) {
    Text text;
    text.Chars[0] = '\0';
    Append(text, s);
    return text;
}

void Append(Text& text, const char* s) {
    std::size_t used = std::strlen(text.Chars);
    // One byte stays reserved for the terminator: after 250 characters, 5 more fit and the rest is
    // cut.
    std::size_t room = sizeof text.Chars - 1 - used;
    std::size_t n = std::strlen(s);
    if (n > room) n = room;
    std::memcpy(text.Chars + used, s, n);
    text.Chars[used + n] = '\0';
}

void AppendInt(Text& text, std::int32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    Append(text, digits);
}
