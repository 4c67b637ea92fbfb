// Outside text (a machine setting's value, a token of it) as a one-line
// message may show it: a terminal prints the message as written, never an
// escape sequence or a line end hidden in what the user set, and a setting of
// thousands of bytes does not flood the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm70::core {

// `text` with every byte outside printable ASCII written as \xHH, cut after
// `max` bytes of it with "..." when it is longer.
std::string ShownText(std::string_view text, std::size_t max = 60);

// A file name the user gave is shown whole up to this many bytes: all of it
// is needed to find the file.
constexpr std::size_t kShownPathBytes = 200;

} // namespace qm70::core
