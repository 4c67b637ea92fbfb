#!/bin/sh
# The platform names the board's numbers from its register map
# (platform/regmap/qm70_registers.h), never again by hand: no identification
# word written out, no port or register constant of its own, and no header
# that pours the map's names into everyone who includes it.
#   register_map.sh SOURCE_DIR
set -u
cd "$1" || exit 2
bad=0
say() {
    [ -n "$2" ] || return 0
    echo "$2"
    echo "register_map: $1" >&2
    bad=1
}
code='platform tools bench'
say "the identification word written out: use regmap::kBoardId" \
    "$(grep -rnE '0x[Cc][Aa][Ff][Ee]\b' --include='*.cpp' --include='*.h' $code |
        grep -v '^platform/regmap/' | grep -vE ':[0-9]+:\s*//')"
say "a port or register number defined outside the map: use regmap's" \
    "$(grep -rnE 'constexpr [a-z:0-9_]+ k(Default)?(Base|IdPort|FifoPort|CommandPort|DataPort|ResetPort|Reg[A-Z][A-Za-z]*)\s*=' \
        --include='*.cpp' --include='*.h' $code | grep -v '^platform/regmap/')"
say "a header pours the map into its includers: qualify (regmap::kIdPort), or put the using-directive in a .cpp" \
    "$(grep -rnE 'using namespace (qm70::)?regmap' --include='*.h' platform tools bench tests board console scope)"
exit $bad
