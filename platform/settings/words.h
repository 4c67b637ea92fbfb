// The one case rule of the machine settings' words: a keyword is the same
// word in any case (VGA and vga, Stepped, SINE:3:1000, 0XCAFE), a file name
// is taken exactly as given.
#pragma once

#include <string>
#include <string_view>

namespace qm70::settings {

// `text` with its ASCII capitals in lower case, every other byte as it is.
std::string Lowered(std::string_view text);

// Whether `text` is `keyword` (written in lower case) in any case.
bool IsWord(std::string_view text, std::string_view keyword);

} // namespace qm70::settings
