// Names for the cases of a parameterised test, as ctest lists them
// (Suite/Test/name): the words that say what a case is, each run of the
// characters a test name cannot hold (all but letters and digits) made one
// '_', none at the start. A minus sign before a number is "minus", a text
// that ends in such characters ends in one '_', and one that starts with
// them before a digit starts with one '_', so that "dc:-5" is not "dc:5",
// "range=" is not "range" and "=1" is not the bare number 1.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace qm70::test {

inline std::string CaseName(std::string_view words) {
    auto digit = [&](std::size_t i) {
        return i < words.size() &&
               (std::isdigit(static_cast<unsigned char>(words[i])) || words[i] == '.');
    };
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char c = words[i];
        const bool minus = c == '-' && digit(i + 1);
        if (!minus && !std::isalnum(static_cast<unsigned char>(c))) {
            gap = true;
            continue;
        }
        if (gap && (!name.empty() || std::isdigit(static_cast<unsigned char>(c)))) name += '_';
        name += minus ? std::string("minus") : std::string(1, c);
        gap = false;
    }
    if (name.empty()) return "none";
    if (gap) name += '_';
    return name;
}

} // namespace qm70::test
