/*
 * Gives the extended scan codes a PC keyboard delivers: a table holds the cursor and editing keys,
 * arithmetic gives F1 to F12, and row strings give the letters under Alt. The terminal decoder
 * picks a key through NavKey, FunctionKey or AltCode and adds kExtended itself, so the numbers
 * here are bare codes.
 */
#include "platform/keys/pc_keys.h"

#include <cstring>

#include "platform/settings/words.h"

namespace qm70::keys {
namespace {

// Indexed by Nav, so the rows must keep the enum's order; the assertion below checks only how many
// there are.
constexpr NamedKey kNav[] = {
    {"up", {72, 72, 141, 152}},    {"down", {80, 80, 145, 160}}, {"left", {75, 75, 115, 155}},
    {"right", {77, 77, 116, 157}}, {"home", {71, 71, 119, 151}}, {"end", {79, 79, 117, 159}},
    {"pgup", {73, 73, 132, 153}},  {"pgdn", {81, 81, 118, 161}}, {"ins", {82, 82, 146, 162}},
    {"del", {83, 83, 147, 163}},
};
static_assert(sizeof kNav / sizeof kNav[0] == static_cast<int>(Nav::kCount));

// The keyboard's rows as the scan codes number them: Alt+Q is 16, Alt+A 30, Alt+Z 44.
constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr int kLetterRowStart[] = {16, 30, 44};

struct AltPunct {
    char c;
    int code;
};
constexpr AltPunct kAltPunct[] = {
    {'-', 130}, {'=', 131}, {'[', 26}, {']', 27}, {';', 39},  {'\'', 40},   {'`', 41},
    {'\\', 43}, {',', 51},  {'.', 52}, {'/', 53}, {'\r', 28}, {'\x7f', 14}, {'\b', 14},
};

} // namespace

int ExtendedKey::With(Modifier m) const {
    switch (m) {
    case Modifier::kShift:
        return shift;
    case Modifier::kCtrl:
        return ctrl;
    case Modifier::kAlt:
        return alt;
    case Modifier::kNone:
        break;
    }
    return plain;
}

const NamedKey& NavKey(Nav key) {
    return kNav[static_cast<int>(key)];
}

ExtendedKey FunctionKey(int n) {
    // Ctrl+F3 is 93 + 3 = 96; plain F12 is 122 + 12 = 134.
    if (n >= 1 && n <= 10) return {58 + n, 83 + n, 93 + n, 103 + n};
    if (n == 11 || n == 12) return {122 + n, 124 + n, 126 + n, 128 + n};
    return {0, 0, 0, 0};
}

int AltCode(char c) {
    c = settings::LowerAscii(c);
    // strchr also finds a string's closing zero, so without the test a zero character would give
    // 16 + 10 = 26, the code of '['.
    for (int row = 0; row < 3; ++row)
        if (c != '\0')
            if (const char* at = std::strchr(kLetterRows[row], c))
                return kLetterRowStart[row] + int(at - kLetterRows[row]);
    if (c >= '1' && c <= '9') return 120 + (c - '1');
    if (c == '0') return 129;
    for (const AltPunct& p : kAltPunct)
        if (p.c == c) return p.code;
    return 0;
}

} // namespace qm70::keys
