// The one case rule of every word the platform reads, the machine settings'
// and the network's alike: a keyword is the same word in any case (VGA and
// vga, Stepped, SINE:3:1000, 0XCAFE, Host: LOCALHOST, *idn?), a file name is
// taken exactly as given. The fold is ASCII's alone: the locale never
// changes what a word means (a Turkish locale's dotless i included).
#pragma once

#include <string>
#include <string_view>

namespace qm70::settings {

// `c` in lower case when it is an ASCII capital, else as it is.
constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `text` with its ASCII capitals in lower case, every other byte as it is.
std::string Lowered(std::string_view text);

// Whether `a` and `b` are the same word in any case.
bool SameWord(std::string_view a, std::string_view b);

// Whether `text` is `keyword` in any case.
inline bool IsWord(std::string_view text, std::string_view keyword) {
    return SameWord(text, keyword);
}

// Whether `text` begins, or ends, with `word` in any case (".WAV", "GET ").
bool StartsWithWord(std::string_view text, std::string_view word);
bool EndsWithWord(std::string_view text, std::string_view word);

} // namespace qm70::settings
