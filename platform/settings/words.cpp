/*
 * Matches and lowers setting words by ASCII letters alone, whatever the locale.
 */
#include "platform/settings/words.h"

namespace qm70::settings {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

std::string Lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

bool IsWord(std::string_view text, std::string_view keyword) {
    if (text.size() != keyword.size()) return false;
    // Only text is lowered, so a keyword containing a capital would never match.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != keyword[i]) return false;
    return true;
}

} // namespace qm70::settings
