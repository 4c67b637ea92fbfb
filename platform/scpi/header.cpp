/*
 * Compiles a header pattern from the command table into a list of nodes plus two flags, then tests
 * parsed units against it. The constructor does the text work once, storing both forms of each
 * node; Matches() compares the flags and leaves the nodes to the recursive MatchFrom().
 */
#include "platform/scpi/header.h"

#include "platform/settings/words.h"

namespace qm70::scpi {

std::string ShortForm(std::string_view mnemonic) {
    std::string short_form;
    for (char c : mnemonic)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) short_form += c;
    return short_form;
}

bool IsMnemonic(std::string_view text, std::string_view mnemonic) {
    return settings::SameWord(text, mnemonic) || settings::SameWord(text, ShortForm(mnemonic));
}

HeaderPattern::HeaderPattern(std::string_view pattern) {
    if (!pattern.empty() && pattern.back() == '?') {
        query_ = true;
        pattern.remove_suffix(1);
    }
    if (!pattern.empty() && pattern[0] == '*') {
        common_ = true;
        pattern.remove_prefix(1);
    }
    bool optional = false;
    std::string name;
    auto end_node = [&] {
        if (name.empty()) return;
        nodes_.push_back(Node{name, ShortForm(name), optional});
        name.clear();
    };
    for (char c : pattern) {
        if (c == ':' || c == '[' || c == ']') {
            // The node is closed before the flag changes: in "ERRor[:NEXT]", '[' stores ERRor as
            // required and ']' stores NEXT as optional.
            end_node();
            if (c == '[') optional = true;
            if (c == ']') optional = false;
        } else {
            name += c;
        }
    }
    end_node();
}

bool HeaderPattern::Matches(const Unit& unit) const {
    if (unit.common != common_ || unit.query != query_) return false;
    return MatchFrom(0, 0, unit);
}

bool HeaderPattern::MatchFrom(std::size_t p, std::size_t u, const Unit& unit) const {
    // Both lists must run out together, so surplus nodes in the unit fail.
    if (p == nodes_.size()) return u == unit.nodes.size();
    const Node& node = nodes_[p];
    if (u < unit.nodes.size() &&
        (settings::SameWord(unit.nodes[u], node.long_form) ||
         settings::SameWord(unit.nodes[u], node.short_form)) &&
        MatchFrom(p + 1, u + 1, unit))
        return true;
    // Skipping an optional node is tried only after taking it has failed: SYST:ERR? reaches NEXT
    // with no unit nodes left, skips it and matches.
    return node.optional && MatchFrom(p + 1, u, unit);
}

} // namespace qm70::scpi
