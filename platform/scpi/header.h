// One header of the command table, written as the manual writes it:
// "SYSTem:ERRor[:NEXT]?", "*IDN?", ":WAVeform:DATA?". Upper-case letters are
// the short form of a mnemonic; a message may use the short or the long form,
// in any letter case; a node in brackets may be left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scpi/parser.h"

namespace qm70::scpi {

// The short form of a mnemonic as the manual writes it: its capitals and
// digits ("CHANnel1" is CHAN1, "ASCii" is ASC).
std::string ShortForm(std::string_view mnemonic);

// Whether `text` is `mnemonic` in its long or its short form, in any case:
// the rule of a header's nodes and of character data alike.
bool IsMnemonic(std::string_view text, std::string_view mnemonic);

class HeaderPattern {
  public:
    explicit HeaderPattern(std::string_view pattern);
    bool Matches(const Unit& unit) const;

  private:
    struct Node {
        std::string long_form, short_form;
        bool optional = false;
    };
    bool MatchFrom(std::size_t pattern, std::size_t unit, const Unit& u) const;

    std::vector<Node> nodes_;
    bool common_ = false;
    bool query_ = false;
};

} // namespace qm70::scpi
