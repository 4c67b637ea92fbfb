/*
 * Turns a header as the manual spells it into a list of nodes, then compares parsed units with
 * that list. The constructor sets the two flags and fills the nodes; Matches checks the flags
 * first and leaves the nodes to the recursive MatchFrom.
 */
#include "platform/scpi/header.h"

namespace qm70::scpi {
namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

} // namespace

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
        Node node{name, "", optional};
        // Capitals and digits make the short form: SYSTem gives SYST.
        for (char c : name)
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) node.short_form += c;
        nodes_.push_back(std::move(node));
        name.clear();
    };
    for (char c : pattern) {
        if (c == ':' || c == '[' || c == ']') {
            // The node must end before the flag changes, so that the ] of [:NEXT] still closes an
            // optional node.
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

// Both lists must run out together. For SYST:ERR? against SYSTem:ERRor[:NEXT]? the third node
// finds nothing left to match, is optional and is skipped, which ends both.
bool HeaderPattern::MatchFrom(std::size_t p, std::size_t u, const Unit& unit) const {
    if (p == nodes_.size()) return u == unit.nodes.size();
    const Node& node = nodes_[p];
    if (u < unit.nodes.size() &&
        (SameLetters(unit.nodes[u], node.long_form) ||
         SameLetters(unit.nodes[u], node.short_form)) &&
        MatchFrom(p + 1, u + 1, unit))
        return true;
    return node.optional && MatchFrom(p + 1, u, unit);
}

} // namespace qm70::scpi
