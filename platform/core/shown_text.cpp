/*
 * Copies printable bytes and expands the others to four characters, so `max` limits input bytes,
 * not output length.
 */
#include "platform/core/shown_text.h"

#include <cstdio>

namespace qm70::core {

std::string ShownText(std::string_view text, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < max; ++i) {
        // Unsigned, so that byte 0xE9 becomes \xE9 instead of a sign-extended value.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    if (text.size() > max) out += "...";
    return out;
}

} // namespace qm70::core
