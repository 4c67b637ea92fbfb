// The default font: 8x8 pixels per character, printable ASCII 32..126.
#pragma once

#include <cstdint>

namespace qm70::picture {

constexpr int kGlyphSize = 8;

// Eight rows, top first; in a row byte bit 7 is the leftmost pixel. A
// character outside 32..126 gets the blank glyph.
const std::uint8_t* Glyph(unsigned char c);

} // namespace qm70::picture
