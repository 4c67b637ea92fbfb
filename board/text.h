// Texts of at most 255 characters in fixed storage, as the programs' texts
// always were: nothing here touches the heap.
#pragma once

#include <cstdint>

struct Text {
    char Chars[256];
    const char* c_str() const { return Chars; }
};

Text MakeText(const char* s);
void Append(Text& text, const char* s);         // cut at 255 characters
void AppendInt(Text& text, std::int32_t value); // shortest decimal form
