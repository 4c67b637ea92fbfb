/*
 * Folds and compares words byte by byte through LowerAscii; the prefix and suffix tests cut a
 * piece of the word's length and leave the comparison to SameWord.
 */
#include "platform/settings/words.h"

namespace qm70::settings {

std::string Lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool StartsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && SameWord(text.substr(0, word.size()), word);
}

bool EndsWithWord(std::string_view text, std::string_view word) {
    // The length test must come first: with a shorter text the subtraction would wrap around.
    return text.size() >= word.size() && SameWord(text.substr(text.size() - word.size()), word);
}

} // namespace qm70::settings
